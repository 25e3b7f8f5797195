# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# Linux on armhf from Debian's g++-arm-linux-gnueabihf, run under qemu-arm:
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/linux-armhf.cmake
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(KELVANO_CROSS_TRIPLE arm-linux-gnueabihf)
set(KELVANO_QEMU_ARCH arm)
set(KELVANO_DEB_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
