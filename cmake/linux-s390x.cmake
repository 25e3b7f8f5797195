# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# Linux on s390x from Debian's g++-s390x-linux-gnu, run under qemu-s390x:
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/linux-s390x.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(KELVANO_CROSS_TRIPLE s390x-linux-gnu)
set(KELVANO_QEMU_ARCH s390x)
set(KELVANO_DEB_ARCHITECTURE s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
