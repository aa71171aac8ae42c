#!/usr/bin/env bash
# Checks QivNimbra.dll as a Windows host will see it: it exports exactly plugMain and
# SetLogCallback, and imports only DLLs every Windows has (kernel32, the C runtime msvcrt or the
# UCRT api sets) plus opengl32.dll; the C++ runtime, libgcc and winpthreads must be linked in.
set -euo pipefail
dll=${1:?usage: check-windows-dll.sh QivNimbra.dll}
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
dump=$("$objdump" -p "$dll")

exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {inside = 1; next}
               inside && /^[[:space:]]*\[ *[0-9]+\] / {print $NF; next}
               inside {inside = 0}' <<<"$dump" | sort | tr '\n' ' ')
if [ "$exports" != "SetLogCallback plugMain " ]; then
  echo "FAIL: $dll exports [${exports:0:300}], expected exactly plugMain and SetLogCallback" >&2
  exit 1
fi

imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | tr '[:upper:]' '[:lower:]' | sort -u)
status=0
for name in $imports; do
  case "$name" in
    kernel32.dll | msvcrt.dll | opengl32.dll | user32.dll | gdi32.dll | advapi32.dll | api-ms-win-crt-*.dll) ;;
    *) echo "FAIL: $dll imports $name, which a host's DLL search path does not provide" >&2; status=1 ;;
  esac
done
if ! grep -qx "opengl32.dll" <<<"$imports"; then
  echo "FAIL: $dll does not import opengl32.dll (the WGL entry points)" >&2
  status=1
fi
[ $status -eq 0 ] || exit $status
echo "$dll: exports $(echo $exports); imports $(echo $imports)"
