#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, skipping those already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config binutils
  python3-glad                                                     # generates the GL loader at build time
  libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0                # GL/EGL for the headless host and tests, Mesa llvmpipe
  libpng-dev                                                       # PNG frames in the headless host
  libgtest-dev googletest                                          # tests
  glslang-tools                                                    # reference GLSL compiler for shader checks
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64             # the Windows DLL (cross-compiler, objdump)
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
