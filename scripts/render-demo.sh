#!/usr/bin/env bash
# Renders the built-in synthetic performer through the plugin with the headless host:
# PNG frames and a contact sheet under the output folder, and an MP4 when ffmpeg is installed.
set -euo pipefail
build_dir=${1:-build}
out_dir=${2:-out/demo}
host="$build_dir/ffgl-host"
plugin="$build_dir/QivNimbra.so"

export EGL_PLATFORM=surfaceless
mkdir -p "$out_dir"
start=$(date +%s)

"$host" render "$plugin" --input synthetic:dancer --size 1280x720 --frames 90 --fps 30 \
  --out "$out_dir/default" --sheet "$out_dir/default_sheet.png"

if command -v ffmpeg >/dev/null 2>&1; then
  ffmpeg -loglevel error -y -framerate 30 -i "$out_dir/default/frame_%04d.png" \
    -c:v libx264 -pix_fmt yuv420p "$out_dir/default.mp4" || echo "ffmpeg failed; frames are still there"
fi

echo "Demo written to $out_dir in $(( $(date +%s) - start )) s"
