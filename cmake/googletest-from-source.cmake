# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# GoogleTest built for the target from Debian's sources (package googletest), where the
# host's libgtest-dev cannot be linked: the Windows and the Linux cross builds. Its own
# CMake files give the same target names (GTest::gtest) as find_package(GTest).
set(KELVANO_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for the target")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)  # never part of an install tree or a package
add_subdirectory(${KELVANO_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
