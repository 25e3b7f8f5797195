# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# Linux on arm64 from Debian's g++-aarch64-linux-gnu, run under qemu-aarch64:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-aarch64.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KELVANO_CROSS_TRIPLE aarch64-linux-gnu)
set(KELVANO_QEMU_ARCH aarch64)
set(KELVANO_DEB_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
