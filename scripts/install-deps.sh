#!/usr/bin/env bash
# Installs the Debian packages a make target needs, skipping those already there.
#   scripts/install-deps.sh demo   the plugin and the headless host (make demo)
#   scripts/install-deps.sh test   and the test suites (make test)
#   scripts/install-deps.sh ci     and the Windows cross-build, Wine and the format check (make ci; the default)
set -euo pipefail
profile=${1:-ci}

demo=(
  build-essential cmake pkg-config binutils
  python3-glad                                                     # generates the GL loader at build time
  libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0                # GL/EGL for the headless host and tests, Mesa llvmpipe
  libpng-dev                                                       # PNG frames in the headless host
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev  # video clips in and MP4/MOV out in the headless host
)
test=(
  libgtest-dev googletest                                          # tests
  glslang-tools                                                    # reference GLSL compiler for shader checks
  ffmpeg                                                           # the render tests cut and trim clips as users do (ffmpeg -c copy)
)
ci=(
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64             # the Windows DLL (cross-compiler, objdump)
  clang-format                                                     # the format check
  wine64 wine xvfb xauth                                           # the Windows host and plugin run under Wine on a virtual X display
  libxrender1 libxrandr2 libxi6 libxcursor1 libxcomposite1 libxinerama1 libxxf86vm1  # X extensions Wine's X driver loads (only recommended)
  libglx-mesa0 libgl1-mesa-dri                                     # Mesa's GLX, which Wine's WGL renders through
  python3-pil                                                      # compares the Windows and Linux frames pixel for pixel
)

case "$profile" in
  demo) packages=("${demo[@]}") ;;
  test) packages=("${demo[@]}" "${test[@]}") ;;
  ci) packages=("${demo[@]}" "${test[@]}" "${ci[@]}") ;;
  *) echo "usage: $0 [demo|test|ci]" >&2; exit 2 ;;
esac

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
# Another package manager (a fresh machine's unattended upgrades, a second terminal) may hold apt's
# locks for a while: wait for them instead of failing at once. apt-get install waits by itself
# (DPkg::Lock::Timeout); apt-get update cannot wait for the package lists' lock, so it is tried
# again every 10 s until the same deadline.
lock_wait=${QIV_APT_LOCK_WAIT:-600}
echo "(waiting up to $((lock_wait / 60)) minutes if another package manager holds apt's lock)"
deadline=$((SECONDS + lock_wait))
update_log=$(mktemp)
trap 'rm -f "$update_log"' EXIT
until $SUDO apt-get -o DPkg::Lock::Timeout="$lock_wait" update -qq 2>"$update_log"; do
  cat "$update_log" >&2
  if ! grep -qi "lock" "$update_log"; then exit 1; fi
  if [ "$SECONDS" -ge "$deadline" ]; then
    echo "apt's lock was still held after $((lock_wait / 60)) minutes; giving up" >&2
    exit 1
  fi
  echo "another package manager holds apt's lock; trying again in 10 s" >&2
  sleep 10
done
cat "$update_log" >&2
remaining=$((deadline - SECONDS))
[ "$remaining" -lt 60 ] && remaining=60
DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout="$remaining" install -y -qq \
  --no-install-recommends "${missing[@]}"
