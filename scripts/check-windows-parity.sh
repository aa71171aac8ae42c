#!/usr/bin/env bash
# Runs the Windows build of the host and the plugin under Wine (WGL through Wine's GLX on Mesa
# llvmpipe, on a private Xvfb display) and checks that every frame it renders is bit-identical to
# the Linux build's frame of the same settings (the built-in performers and a PNG file as input);
# then, still under Wine, that the plugin's lines reach the host's log callback, that bench times
# the passes, that a "perf_on" marker in the Documents folder's QivFX folder makes the plugin
# write perf.log there, and that `validate` passes the plugin and catches two faulty tiny effects.
# Prints one line per setting and a summary; exits 1 on the first failure.
#   scripts/check-windows-parity.sh [WINDOWS_BUILD_DIR] [LINUX_BUILD_DIR]
# The Wine prefix lives in WINDOWS_BUILD_DIR/wine-prefix (made on the first run), with its own home
# folder beside it, so nothing of the user's own Wine or home is touched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
win=$(cd "${1:-$root/build-windows}" && pwd)
linux=$(cd "${2:-$root/build}" && pwd)
python=/usr/bin/python3  # Debian's, which has python3-pil

for file in "$win/ffgl-host.exe" "$win/QivNimbra.dll" "$linux/ffgl-host" "$linux/QivNimbra.so"; do
  [ -f "$file" ] || { echo "FAIL: $file is missing (make windows; make build)" >&2; exit 1; }
done
for tool in wine wineboot wineserver winepath Xvfb; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh ci)" >&2; exit 1; }
done
"$python" -c 'import PIL' 2>/dev/null || { echo "FAIL: $python has no PIL (python3-pil)" >&2; exit 1; }

work=$win/parity
rm -rf "$work"
mkdir -p "$work"

export WINEPREFIX=$win/wine-prefix
export WINEDEBUG=-all
# No Mono or Gecko installer prompts: the host needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
export HOME=$win/wine-home
mkdir -p "$HOME"
unset FX_PERF FX_PASS_TIMES
export EGL_PLATFORM=surfaceless

xvfb_pid=""
cleanup() {
  wineserver -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to the descriptor it is given.
exec {display_fd}>"$work/display"
Xvfb -displayfd "$display_fd" -screen 0 640x480x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec {display_fd}>&-
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "FAIL: Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$work/display" ] || { echo "FAIL: Xvfb gave no display number" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")

start=$SECONDS
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >"$work/wineboot.log" 2>&1 || { echo "FAIL: wineboot:" >&2; cat "$work/wineboot.log" >&2; exit 1; }
fi
wineserver -w

# Each setting rendered by both builds into parity/<name>/{linux,windows}: small frames, and 6 of
# them at 10 frames per second so that the stateful parts (motion, debris, inertia) build up. Both
# hosts also fail a run where a plugin call leaves the GL state changed (--check-state).
names=()
render_both() {
  local name=$1 input=$2
  shift 2
  local -a args=(--input "$input" --size 160x90 --frames 6 --fps 10 --check-state "$@")
  mkdir -p "$work/$name"
  FX_DEMO_CLOCK=1 "$linux/ffgl-host" render "$linux/QivNimbra.so" "${args[@]}" --out "$work/$name/linux" \
    >"$work/$name/linux.log" 2>&1 ||
    { echo "FAIL: $name: the Linux render failed:" >&2; cat "$work/$name/linux.log" >&2; exit 1; }
  # Wine sees the current folder as a Z: path; the frames go below it.
  (cd "$work/$name" && FX_DEMO_CLOCK=1 wine "$win/ffgl-host.exe" render "$win/QivNimbra.dll" "${args[@]}" \
    --out windows >windows.log 2>&1) ||
    { echo "FAIL: $name: the Windows render under Wine failed:" >&2; cat "$work/$name/windows.log" >&2; exit 1; }
  names+=("$name")
}

render_both dancer-defaults synthetic:dancer
render_both walker-defaults synthetic:walker
render_both dancer-motion synthetic:dancer --set Motion_Mode=Motion
render_both walker-inertia synthetic:walker --set Inertia=2
render_both dancer-studio3d synthetic:dancer --set Studio_3D=1
render_both walker-solid-debris synthetic:walker --set Debris=1 --set Material=Solid
render_both dancer-gas-fire synthetic:dancer --set Debris=1 --set "Material=Gas Fire"
render_both walker-half-scale synthetic:walker --set Render_Scale=50%
# A PNG file as the input, read by libpng on Linux and by WIC under Wine: one of the frames above,
# with alpha from 0 to 255.
render_both png-input "$work/dancer-defaults/linux/frame_0005.png" --set Palette=Violet

"$python" "$root/scripts/compare-frames.py" "$work" "${names[@]}"

# The plugin's lines reach the host's log callback: with FX_PASS_TIMES=passes the plugin sends one
# line of pass times per frame to the host log only (without a callback it would print them itself,
# unprefixed), and ffgl-host prints what it receives as "[plugin] <plugin name>: ...".
(cd "$work" && FX_PASS_TIMES=passes FX_DEMO_CLOCK=1 wine "$win/ffgl-host.exe" render "$win/QivNimbra.dll" \
  --size 64x36 --frames 2 --out log-callback >log-callback.log 2>&1) ||
  { echo "FAIL: the render for the log callback failed:" >&2; cat "$work/log-callback.log" >&2; exit 1; }
callback_lines=$(grep -c '^\[plugin\] Qiv Nimbra: pass ms:' "$work/log-callback.log" || true)
if [ "$callback_lines" -lt 1 ]; then
  echo "FAIL: no plugin line came through the host's log callback under Wine:" >&2
  cat "$work/log-callback.log" >&2
  exit 1
fi

# bench: GPU timer queries through Wine, and the pass lines it collects through the log callback
# (one line per pass, then their sum).
(cd "$work" && FX_DEMO_CLOCK=1 wine "$win/ffgl-host.exe" bench "$win/QivNimbra.dll" --size 64x36 --frames 3 \
  --warmup 1 --passes >bench.log 2>&1) ||
  { echo "FAIL: bench --passes failed under Wine:" >&2; cat "$work/bench.log" >&2; exit 1; }
if ! grep -q '^sum of the passes ' "$work/bench.log" || ! grep -q '^main ' "$work/bench.log"; then
  echo "FAIL: bench --passes under Wine measured no passes:" >&2
  cat "$work/bench.log" >&2
  exit 1
fi

# The performance log: Wine's Documents folder, as the shell reports it to the plugin.
profile=$(wine cmd /c 'echo %USERPROFILE%' 2>/dev/null | tr -d '\r')
documents=$(winepath -u "$profile\\Documents" 2>/dev/null)
qivfx=$documents/QivFX
if [ ! -d "$documents" ]; then
  echo "FAIL: Wine's Documents folder $documents is missing" >&2
  exit 1
fi
# No marker, no log: the renders above (none with a marker) must have left no perf.log behind.
if [ -e "$qivfx/perf.log" ]; then
  echo "FAIL: $qivfx/perf.log was written without a perf_on marker" >&2
  exit 1
fi
rm -rf "$qivfx"
mkdir -p "$qivfx"
touch "$qivfx/perf_on"
# The plugin writes a line after each 5 s of rendering; a run too quick for that is repeated longer.
perf_frames=40
for _ in 1 2 3; do
  (cd "$work" && FX_DEMO_CLOCK=1 wine "$win/ffgl-host.exe" render "$win/QivNimbra.dll" --size 320x180 \
    --frames "$perf_frames" --out perf-log -y >perf-log.log 2>&1) ||
    { echo "FAIL: the render for the performance log failed:" >&2; cat "$work/perf-log.log" >&2; exit 1; }
  [ -s "$qivfx/perf.log" ] && break
  perf_frames=$((perf_frames * 3))
done
if ! grep -Eq 'Qiv Nimbra +320x180 +scale .* fps +gpu ' "$qivfx/perf.log" 2>/dev/null; then
  echo "FAIL: no perf.log line in $qivfx after $perf_frames frames with the perf_on marker" >&2
  [ -f "$qivfx/perf.log" ] && cat "$qivfx/perf.log" >&2
  exit 1
fi
rm -rf "$qivfx"

# validate under Wine: the plugin and the faultless tiny effect pass every check; a tiny effect that
# crashes on a NULL input and one that leaves blending on fail the check meant for each, the crash
# reaching the parent as the child's exception code (no error box, no debugger waiting).
validate_windows() {
  local name=$1 plugin=$2
  shift 2
  local status=0
  (cd "$work" && FX_DEMO_CLOCK=1 timeout 300 wine "$win/ffgl-host.exe" validate "$plugin" "$@" \
    >"validate-$name.log" 2>"validate-$name.err") || status=$?
  # A Windows program's text-mode output ends its lines in \r\n.
  sed -i 's/\r$//' "$work/validate-$name.log"
  return "$status"
}
for plugin in "$win/QivNimbra.dll" "$win/tiny-effects/tiny_effect_None.dll"; do
  name=$(basename "$plugin" .dll)
  validate_windows "$name" "$plugin" ||
    { echo "FAIL: validate $name under Wine did not pass:" >&2; cat "$work/validate-$name.log" >&2; exit 1; }
  grep -q ' 0 fail$' "$work/validate-$name.log" ||
    { echo "FAIL: validate $name under Wine:" >&2; cat "$work/validate-$name.log" >&2; exit 1; }
done
expect_fault() {
  local fault=$1 check=$2 reason=$3
  if validate_windows "$fault" "$win/tiny-effects/tiny_effect_$fault.dll" --only "$check"; then
    echo "FAIL: validate passed tiny_effect_$fault under Wine" >&2
    exit 1
  fi
  grep -Eq "^fail +$check +.*$reason" "$work/validate-$fault.log" ||
    { echo "FAIL: validate under Wine did not catch $fault in $check:" >&2; cat "$work/validate-$fault.log" >&2; exit 1; }
}
expect_fault CrashesOnNullInput bad-input.no-input 'crashed the host: exception 0xC0000005'
expect_fault LeavesBlendOn host-state.clean-state 'blend enabled: false -> true'

echo "Windows parity under Wine: ${#names[@]} settings bit-identical to Linux; $callback_lines plugin lines" \
  "through the log callback; bench --passes measured; perf.log written in Documents\\QivFX;" \
  "validate passed the plugin and caught a crash and a leaked blend state ($((SECONDS - start)) s)"
