#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# Installs the Debian packages that the build and the tests need, when any is missing,
# and any more named on the command line (CI adds lintian). --programs first: only what
# building the two programs and the sample needs (the quick start), none of the tests'.
set -euo pipefail

given=("$@")  # as it was run, to be run again
if [ "${1:-}" = --programs ]; then
  shift
  packages=(cmake g++ make)
else
  packages=(cmake g++ make pkg-config libgtest-dev libvterm-dev libbenchmark-dev
            clang libclang-rt-14-dev groff-base file)
fi
# More by name; --windows: the Windows build and Wine to test it; --dos: the DOS build,
# DOSBox, and QEMU with the floppy tools for the FreeDOS runs; --macos: npm, for Zig's
# macOS target; --node: node and npm, for DOSBox-X (an npm package) in the DOS tests;
# --cross: the Linux cross builds and qemu-user (tools/cross-tests.sh), with the
# architectures whose libvterm package the tests unpack; --reproducible: what
# tools/reproducible-check.sh varies and explains with, and reuse for the licence check.
# --web: emscripten for the page,
# Chromium and Firefox to test it in, and npm for puppeteer-core (tools/web-tests.sh).
# The ZIPs are written again by zip (packaging/canonical-package.sh).
# The DOS build's 32-bit headers and libraries come without g++-multilib, which Debian's
# cross compilers would remove.
architectures=()
for wanted in "$@"; do
  case $wanted in
    --windows) packages+=(g++-mingw-w64-x86-64-posix wine64 wine zip unzip) ;;
    --dos) packages+=(lib32gcc-12-dev lib32stdc++-12-dev libc6-dev-i386 dosbox qemu-system-x86 mtools dosfstools
                      zip unzip) ;;
    --reproducible) packages+=(diffoscope-minimal disorderfs faketime reuse) ;;
    --macos | --node) command -v npm >/dev/null || packages+=(npm) ;;
    --web)
      packages+=(emscripten chromium firefox-esr)
      command -v npm >/dev/null || packages+=(npm) ;;
    --cross)
      packages+=(g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-s390x-linux-gnu qemu-user googletest dpkg-dev)
      architectures+=(arm64 armhf s390x) ;;
    *) packages+=("$wanted") ;;
  esac
done

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
new_architectures=()
for architecture in "${architectures[@]}"; do
  dpkg --print-foreign-architectures | grep -qx "$architecture" || new_architectures+=("$architecture")
done
[ ${#missing[@]} -eq 0 ] && [ ${#new_architectures[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    # Only root can install them: say what an administrator types, then what to run again.
    line=
    for architecture in "${new_architectures[@]}"; do line+="dpkg --add-architecture $architecture && "; done
    line+="apt-get update"
    [ ${#missing[@]} -eq 0 ] || line+=" && apt-get install --no-install-recommends ${missing[*]}"
    {
      echo "$0: missing: ${missing[*]:-the architectures ${new_architectures[*]}}; only root can install them, and this account is not root and has no sudo."
      echo "Ask an administrator to run, as root:"
      echo "  $line"
      echo "then run ${KELVANO_RUN_AGAIN:-$0${given[*]:+ ${given[*]}}} again."
    } >&2
    exit 1
  fi
  sudo=(sudo)
fi
for architecture in "${new_architectures[@]}"; do
  "${sudo[@]}" dpkg --add-architecture "$architecture"
done
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
[ ${#missing[@]} -eq 0 ] || "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
