#!/usr/bin/env bash
# The macOS build cannot run here; this keeps its code path compiling. The files with an __APPLE__
# branch (and the GL loader that calls them) are parsed as macOS code would be, with a stand-in for
# the OpenGL framework header. Syntax and types only: nothing is linked or run.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
for f in platform/PlatformPosix.cpp platform/PlatformClock.cpp gl/GlLoader.cpp; do
  g++ -std=c++17 -fsyntax-only -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast \
    -Wnon-virtual-dtor -Werror -U__linux__ -U__linux -Ulinux -D__APPLE__ -D__MACH__ \
    -I. -Iscripts/macos-stubs -isystem "$build_dir/glad/include" "$f"
done
echo "macOS code path: syntax check passed"
