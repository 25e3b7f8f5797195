# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# The common part of the Linux cross toolchains (cmake/linux-<arch>.cmake), Debian's cross
# compilers with their C library under /usr/<triple>. The programs, the tests and the
# packages build as on the host; tests and the build's own runs of target programs go
# through qemu-user, with no binfmt registration.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${KELVANO_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KELVANO_CROSS_TRIPLE}-g++)

# Target libraries that the C library lacks (the tests' libvterm), unpacked from Debian's
# package for the architecture into this folder, as tools/cross-tests.sh does.
set(KELVANO_CROSS_SYSROOT "" CACHE PATH "Target libraries unpacked from Debian packages")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KELVANO_CROSS_SYSROOT)
set(CMAKE_FIND_ROOT_PATH /usr/${KELVANO_CROSS_TRIPLE} ${KELVANO_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(KELVANO_CROSS_SYSROOT)
  set(ENV{PKG_CONFIG_LIBDIR} ${KELVANO_CROSS_SYSROOT}/usr/lib/${KELVANO_CROSS_TRIPLE}/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${KELVANO_CROSS_SYSROOT})
endif()

find_program(KELVANO_QEMU_USER qemu-${KELVANO_QEMU_ARCH} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KELVANO_QEMU_USER} -L /usr/${KELVANO_CROSS_TRIPLE})
