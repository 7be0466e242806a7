#!/usr/bin/env bash
# Installs, with Debian's apt-get, whatever the build and the tests need and is
# not already installed, and with npm the validator of the release workflows. Safe to run
# again: it installs nothing when all is there.
set -euo pipefail

# The validator of GitHub's workflow files, from the npm registry, at a known version.
validator_version=0.6.0

packages=(
  cmake g++ make clang libclang-rt-14-dev clang-tidy clang-format cppcheck
  libpng-dev libgif-dev zlib1g-dev
  libgtest-dev googletest time coreutils util-linux file
  g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
  wine wine64 wine32:i386 icoutils
  desktop-file-utils unzip python3-pil xvfb xdotool zenity locales unicode-data
  fuse3 fusefat exfat-fuse exfatprogs dosfstools bindfs mergerfs unionfs-fuse
)
# Node and npm, for the validator, where the machine has none of its own.
if ! command -v npm >/dev/null; then packages+=(npm); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
if ((${#missing[@]} > 0)); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # 32-bit wine, which runs the shipped 32-bit exe, comes from the i386 architecture.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ "$(npm ls -g --depth=0 2>/dev/null | grep -c "@action-validator/.*@$validator_version")" -ne 2 ]; then
  echo "installing: @action-validator/cli@$validator_version (npm)"
  $sudo npm install -g --no-fund --no-audit "@action-validator/cli@$validator_version" \
    "@action-validator/core@$validator_version"
fi
