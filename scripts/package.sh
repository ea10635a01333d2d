#!/usr/bin/env bash
# Builds a Release build (into build/, which scripts/test.sh shares, or the folder given)
# and writes the Debian package dist/tando_<version>_amd64.deb. Further arguments go to CMake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
shift || true
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Release "$@"
rm -f "$dir"/package/tando_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
mkdir -p "$root/dist"
for deb in "$dir"/package/tando_*.deb; do
  cp "$deb" "$root/dist/"
  echo "$root/dist/$(basename "$deb")"
done
