#!/usr/bin/env bash
# Checks what `make package` / `make windows` produced in a build folder: the zip named
# QivNimbra-<version>-<platform>.zip holds exactly one folder of that name with the plugin (the
# same bytes as the build's) and README.txt, and `cmake --install` puts the plugin into the folder
# given as --prefix.
set -euo pipefail
build_dir=${1:?usage: check-package.sh BUILD_DIR PLUGIN_FILE}
plugin=${2:?usage: check-package.sh BUILD_DIR PLUGIN_FILE}
zip=$(cat "$build_dir/generated/package-file.txt")
name=$(basename "$zip" .zip)
[[ "$name" =~ ^QivNimbra-[0-9]+\.[0-9]+(\.[0-9]+)*-[a-z]+-[a-z0-9_]+$ ]] || { echo "FAIL: odd package name $name" >&2; exit 1; }
[ -f "$zip" ] || { echo "FAIL: $zip was not made" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
entries=$(cmake -E tar tf "$zip" | sed 's:/$::' | sort | tr '\n' ' ')
expected=$(printf '%s\n' "$name" "$name/$plugin" "$name/README.txt" | sort | tr '\n' ' ')
if [ "$entries" != "$expected" ]; then
  echo "FAIL: $zip holds [$entries], expected [$expected]" >&2
  exit 1
fi
(cd "$scratch" && cmake -E tar xf "$zip")
cmp "$scratch/$name/$plugin" "$build_dir/$plugin"
grep -q "Where to put it" "$scratch/$name/README.txt"

cmake --install "$build_dir" --prefix "$scratch/installed" >/dev/null
cmp "$scratch/installed/$plugin" "$build_dir/$plugin"
echo "$zip: $plugin and README.txt; cmake --install copies $plugin into the prefix"
