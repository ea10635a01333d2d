#!/usr/bin/env bash
# Builds the Debian package from the build tree and checks it: its file list, its control
# data, programs that find their libraries in the unpacked tree, and the unpacked tando-sim
# checking the packaged sample program against the packaged machine files.
# Usage: check_package.sh BUILD_DIR VERSION WITH_EMU(0|1)
set -euo pipefail
build=$1 version=$2 with_emu=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tando_package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The install rules fill a staging folder and CPack packs it as scripts/package.sh does,
# without cpack's own pass over every build target (the tests run once the build is done).
DESTDIR="$scratch/stage" cmake --install "$build" --prefix /usr --strip >"$scratch/cpack.log" 2>&1 &&
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" -D CPACK_INSTALL_CMAKE_PROJECTS= \
        -D "CPACK_INSTALLED_DIRECTORIES=$scratch/stage;." >>"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack"; }
deb="$scratch/out/tando_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$scratch/out")"

# Files: every expected one is there, and nothing else outside the machine folder's samples.
expected=(
  usr/bin/tando usr/bin/tando-sim
  usr/lib/tando/libvekbus.so usr/lib/tando/libcorvane.so
  usr/lib/tando/tando-sim-plot
  usr/share/tando/tando.ini usr/share/tando/tando.tll usr/share/tando/square.txt
  usr/share/doc/tando/tando.pdf usr/share/doc/tando/copyright usr/share/doc/tando/changelog.gz
  usr/share/applications/tando.desktop usr/share/icons/hicolor/scalable/apps/tando.svg
  usr/share/man/man1/tando.1.gz usr/share/man/man1/tando-sim.1.gz
)
[ "$with_emu" = 1 ] && expected+=(usr/bin/vekbus-emu usr/share/man/man1/vekbus-emu.1.gz)
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort >"$scratch/files"
for f in "${expected[@]}"; do grep -qx "$f" "$scratch/files" || fail "missing /$f"; done
unexpected=$(printf '%s\n' "${expected[@]}" | sort | comm -13 - "$scratch/files" |
             grep -v '^usr/share/tando/' || true)
[ -z "$unexpected" ] || fail "unexpected files: $unexpected"

# Control data: name, version, architecture; dependencies found from the binaries, none on
# the package's own private libraries.
[ "$(dpkg-deb -f "$deb" Package)" = tando ] || fail "Package: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version: $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ] || fail "Architecture"
depends=$(dpkg-deb -f "$deb" Depends)
names=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")
for dep in libc6 libstdc++6 libqt6widgets6 libqt6gui6 libqt6core6; do
  grep -qxF "$dep" <<<"$names" || fail "Depends lacks $dep: $depends"
done
! grep -Eq 'vekbus|corvane' <<<"$depends" || fail "Depends names a private library: $depends"

# Unpacked, each program finds the private libraries in the unpacked tree; tando-sim is
# linked statically and loads none.
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
file -b "$root/usr/bin/tando-sim" | grep -q 'statically linked' || fail "tando-sim is not linked statically"
for program in "$root"/usr/bin/* "$root/usr/lib/tando/tando-sim-plot"; do
  [ "$program" = "$root/usr/bin/tando-sim" ] && continue
  loaded=$(env -u LD_LIBRARY_PATH LD_TRACE_LOADED_OBJECTS=1 "$program")
  ! grep -q 'not found' <<<"$loaded" || fail "$(basename "$program"): $loaded"
  for lib in $(grep -Eo 'lib(vekbus|corvane)\.so' <<<"$loaded"); do
    grep -Eq "$lib => $root/usr/(bin/\.\./)?lib/tando/$lib" <<<"$loaded" ||
      fail "$(basename "$program") takes $lib from elsewhere: $loaded"
  done
done

# The unpacked tando-sim checks the packaged sample on the packaged machine files, and draws
# a run's toolpath with the plot program from the private folder.
share="$root/usr/share/tando"
env -u LD_LIBRARY_PATH "$root/usr/bin/tando-sim" --dir "$share" --check "$share/square.txt" \
  >"$scratch/check.txt" || { cat "$scratch/check.txt" >&2; fail "tando-sim --check"; }
json=$(env -u LD_LIBRARY_PATH "$root/usr/bin/tando-sim" --dir "$share" --check --json \
       "$share/square.txt") || fail "tando-sim --check --json: $json"
grep -q '"result": *"checked"' <<<"$json" || fail "tando-sim --json: $json"
env -u LD_LIBRARY_PATH "$root/usr/bin/tando-sim" --dir "$share" --no-home --plot "$scratch/square.png" \
  "$share/square.txt" >"$scratch/run.txt" || { cat "$scratch/run.txt" >&2; fail "tando-sim --plot"; }
[ "$(head -c 4 "$scratch/square.png" | tail -c 3)" = PNG ] || fail "tando-sim --plot wrote no PNG"
echo "package $(basename "$deb") checked"
