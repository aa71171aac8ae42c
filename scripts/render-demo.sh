#!/usr/bin/env bash
# Renders the built-in synthetic performers through the plugin with the headless host: three
# seconds of the dancer at the defaults, a few frames of each palette, of the 3D finish and of
# debris in three materials, and four seconds of the walker (who sets off, walks across and stops)
# at Inertia 1 and 2 and with the motion-only reveal. Each setting gets a contact sheet and its PNG
# frames, except the default run, which the host writes as an H.264 MP4 (PNG frames when the host
# was built without FFmpeg's libraries).
set -euo pipefail
build_dir=${1:-build}
out_dir=${2:-out/demo}
host="$build_dir/ffgl-host"
plugin="$build_dir/QivNimbra.so"

export EGL_PLATFORM=surfaceless
mkdir -p "$out_dir"
start=$(date +%s)

# Every run replaces the demo's own outputs of the run before (-y).
render_to() {  # out name frames [--set Name=value ...]: the dancer into a folder or a video file
  local out=$1 name=$2 frames=$3
  shift 3
  "$host" render "$plugin" -y --input synthetic:dancer --size 1280x720 --frames "$frames" --fps 30 \
    --out "$out" --sheet "$out_dir/${name}_sheet.png" "$@"
}

render() {  # name frames [--set Name=value ...]: PNG frames in out_dir/name
  local name=$1
  shift
  render_to "$out_dir/$name" "$name" "$@"
}

# The walker at the size of typical sprite footage, four seconds; its sheet shows twelve frames
# spread evenly over them: standing, the start at 0.5 s, the walk, the stop at 2.9 s and the second
# after it.
render_walker() {  # name [--set Name=value ...]
  local name=$1
  shift
  "$host" render "$plugin" -y --input synthetic:walker --size 640x360 --frames 120 --fps 30 \
    --out "$out_dir/$name" --sheet "$out_dir/${name}_sheet.png" "$@"
}

if ! render_to "$out_dir/default.mp4" default 90; then
  echo "no MP4 from this ffgl-host (see above); writing the default run as PNG frames instead" >&2
  render default 90
fi
for palette in Solar "Cyan Plasma" Violet Acid Mono; do
  render "palette_${palette// /_}" 8 --set "Palette=$palette"
done
render studio_3d 8 --set Studio_3D=1
render_walker walker_inertia_1 --set Inertia=1
render_walker walker_inertia_2 --set Inertia=2
render_walker walker_motion --set Motion_Mode=Motion --set Motion=1
for material in Solid "Gas Fire" Sparks; do
  render "debris_${material// /_}" 24 --set "Material=$material" --set Debris=1
done

echo "Demo written to $out_dir in $(( $(date +%s) - start )) s"
