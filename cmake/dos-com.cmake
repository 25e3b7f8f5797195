# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# Builds the programs as DOS .COM files with the host's own g++: -m16 makes real-mode code
# for a 386 or later (it keeps 32-bit registers), freestanding, with the small runtime in
# services/dos/runtime/ in place of a C and C++ library. Needs g++-multilib for the 32-bit headers.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_CXX_FLAGS_INIT
    "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics \
-fno-pic -fno-stack-protector -fno-asynchronous-unwind-tables -ffunction-sections -fdata-sections")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib -static -no-pie -Wl,--gc-sections -Wl,-z,noexecstack \
-Wl,--no-warn-rwx-segments -Wl,--build-id=none")

set(CMAKE_BUILD_TYPE MinSizeRel CACHE STRING "The DOS programs are built for size")
set(KELVANO_DOS ON)
