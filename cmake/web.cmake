# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# The web page: the programs compiled to WebAssembly with Debian's emscripten (package
# emscripten), then put into one page (services/web/CMakeLists.txt).
#   cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/web.cmake && cmake --build build-web
find_file(KELVANO_EMSCRIPTEN_TOOLCHAIN Emscripten.cmake
  PATHS /usr/share/emscripten/cmake/Modules/Platform $ENV{EMSDK}/upstream/emscripten/cmake/Modules/Platform
  NO_DEFAULT_PATH REQUIRED)
include(${KELVANO_EMSCRIPTEN_TOOLCHAIN})
set(KELVANO_WEB ON)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE MinSizeRel CACHE STRING "" FORCE)  # the page's size is its load time
endif()
