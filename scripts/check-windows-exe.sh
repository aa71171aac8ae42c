#!/usr/bin/env bash
# Checks ffgl-host.exe as Windows (or Wine) will load it: a 64-bit console program that imports only
# DLLs every Windows has (the C runtime, the Win32 API, OpenGL, COM and the Windows Imaging Component
# for PNG files); the C++ runtime, libgcc and winpthreads must be linked in.
set -euo pipefail
exe=${1:?usage: check-windows-exe.sh ffgl-host.exe}
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
dump=$("$objdump" -p "$exe")

if ! grep -q '^Magic[[:space:]]*020b' <<<"$dump"; then
  echo "FAIL: $exe is not a 64-bit (PE32+) program" >&2
  exit 1
fi
if ! grep -Eq '^Subsystem[[:space:]]+0*3[[:space:]]' <<<"$dump"; then
  echo "FAIL: $exe is not a console program (its output would go nowhere)" >&2
  exit 1
fi
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | tr '[:upper:]' '[:lower:]' | sort -u)
status=0
for name in $imports; do
  case "$name" in
    kernel32.dll | msvcrt.dll | user32.dll | gdi32.dll | opengl32.dll | ole32.dll | shell32.dll | \
      windowscodecs.dll | advapi32.dll | api-ms-win-crt-*.dll) ;;
    *) echo "FAIL: $exe imports $name, which a plain Windows does not provide" >&2; status=1 ;;
  esac
done
[ $status -eq 0 ] || exit $status
echo "$exe: imports $(echo $imports)"
