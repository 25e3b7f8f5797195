#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when any is missing,
# and any more named on the command line (CI adds lintian). --programs first: only what
# building the two programs and the sample needs (the quick start), none of the tests'.
set -euo pipefail

if [ "${1:-}" = --programs ]; then
  shift
  packages=(cmake g++ make)
else
  packages=(cmake g++ make pkg-config libgtest-dev libvterm-dev libbenchmark-dev
            clang libclang-rt-14-dev groff-base file)
fi
# More by name; --windows: the Windows build and Wine to test it; --dos: the DOS build,
# DOSBox, and QEMU with the floppy tools for the FreeDOS runs; --macos: npm, for Zig's
# macOS target; --node: node and npm, for DOSBox-X (an npm package) in the DOS tests.
for wanted in "$@"; do
  case $wanted in
    --windows) packages+=(g++-mingw-w64-x86-64-posix wine64 wine unzip) ;;
    --dos) packages+=(g++-multilib dosbox qemu-system-x86 mtools dosfstools) ;;
    --macos | --node) command -v npm >/dev/null || packages+=(npm) ;;
    *) packages+=("$wanted") ;;
  esac
done

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
