#!/usr/bin/env bash
# Renders the built-in synthetic performers through the plugin with the headless host: three
# seconds of the dancer at the defaults, a few frames of each palette, of the 3D finish and of
# debris in three materials, and four seconds of the walker (who sets off, walks across and stops)
# at Inertia 1 and 2 and with the motion-only reveal. Each setting gets its PNG frames and a contact
# sheet; the default run also an MP4 when ffmpeg is installed.
set -euo pipefail
build_dir=${1:-build}
out_dir=${2:-out/demo}
host="$build_dir/ffgl-host"
plugin="$build_dir/QivNimbra.so"

export EGL_PLATFORM=surfaceless
mkdir -p "$out_dir"
start=$(date +%s)

render() {  # name frames [--set Name=value ...]
  local name=$1 frames=$2
  shift 2
  "$host" render "$plugin" --input synthetic:dancer --size 1280x720 --frames "$frames" --fps 30 \
    --out "$out_dir/$name" --sheet "$out_dir/${name}_sheet.png" "$@"
}

# The walker at the size of typical sprite footage, four seconds; its sheet shows twelve frames
# spread evenly over them: standing, the start at 0.5 s, the walk, the stop at 2.9 s and the second
# after it.
render_walker() {  # name [--set Name=value ...]
  local name=$1
  shift
  "$host" render "$plugin" --input synthetic:walker --size 640x360 --frames 120 --fps 30 \
    --out "$out_dir/$name" --sheet "$out_dir/${name}_sheet.png" "$@"
}

render default 90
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

if command -v ffmpeg >/dev/null 2>&1; then
  ffmpeg -loglevel error -y -framerate 30 -i "$out_dir/default/frame_%04d.png" \
    -c:v libx264 -pix_fmt yuv420p "$out_dir/default.mp4" || echo "ffmpeg failed; the frames are still there"
fi

echo "Demo written to $out_dir in $(( $(date +%s) - start )) s"
