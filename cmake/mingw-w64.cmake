# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# Windows console programs from Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KELVANO_MINGW x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${KELVANO_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KELVANO_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KELVANO_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KELVANO_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ and threads runtimes linked in, so the programs import only system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The programs alone unless asked: the tests build GoogleTest too and start Wine to list
# themselves, several times as long (tools/wine-tests.sh asks with -DBUILD_TESTING=ON).
set(BUILD_TESTING OFF CACHE BOOL "Build the tests, which run under Wine")

# Tests run through Wine when it is there.
find_program(KELVANO_WINE wine)
if(KELVANO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KELVANO_WINE})
endif()
