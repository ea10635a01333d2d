#!/usr/bin/env bash
# How long a dead line takes to be declared, phase by phase: tando-sim --port against
# vekbus-emu, which from a given frame or time on hears nothing (a cut wire). Measured from
# the first request the controllers did not hear (the emulator says "silent" then) to the
# end of tando-sim, which ends at the console's message; wall clock.
#
#   bench/serial/dead_line.sh [--build DIR] [--repeats N]
#
# Prints per phase: the message or reason, and the fastest, mean and slowest seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build repeats=5
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --repeats) repeats=$2; shift 2 ;;
    *) echo "dead_line.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
export LD_LIBRARY_PATH="$build/bin${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
command -v jq >/dev/null || { echo "dead_line.sh: needs jq (apt-get install jq)" >&2; exit 2; }
out=$(mktemp -d /tmp/dead-line-XXXXXX)
printf 'G00 X10 Y8\nM30\n' >"$out/rapid.nc"    # about 5 s of rapid
printf 'G01 X6 F60\nM30\n' >"$out/path.nc"     # about 6 s of path
printf 'G04 P8\nM30\n' >"$out/dwell.nc"        # the supervisor polling, nothing moving

# One run: prints the seconds from the emulator's "silent" to tando-sim's end, and what it said.
one() {
  local silence=$1 options=$2 program=$3 link="$out/line"
  "$build/bin/vekbus-emu" --link "$link" --ini "$root/machine/tando.ini" $silence 2> >(
    while IFS= read -r line; do echo "$(date +%s%N) $line"; done >"$out/emu.log") &
  local emu=$!
  for _ in $(seq 200); do [ -L "$link" ] && break; sleep 0.01; done
  # shellcheck disable=SC2086
  (cd "$root/machine" && "$build/bin/tando-sim" --json $options --port "$link" "$program") >"$out/run.json" 2>/dev/null || true
  local end
  end=$(date +%s%N)
  kill -TERM "$emu" 2>/dev/null || true
  wait "$emu" 2>/dev/null || true
  for _ in $(seq 200); do grep -q 'frames received' "$out/emu.log" && break; sleep 0.01; done
  local silent
  silent=$(awk '/vekbus-emu: silent/ {print $1; exit}' "$out/emu.log")
  local said
  said=$(jq -r 'if .reason then .reason else (.messages | map(.text) | join("; ")) end' "$out/run.json")
  echo "$(awk -v a="$silent" -v b="$end" 'BEGIN {printf "%.3f", (b - a) / 1e9}') $said"
}

printf '%-16s %-7s %-7s %-7s  %s\n' phase fastest mean slowest "message or reason"
while IFS='|' read -r phase silence options program; do
  times=() said=""
  for _ in $(seq "$repeats"); do
    result=$(one "$silence" "$options" "$program")
    times+=("${result%% *}")
    said=${result#* }
  done
  printf '%s\n' "${times[@]}" | awk -v p="$phase" -v s="$said" '
    {t[NR] = $1; sum += $1; if (NR == 1 || $1 < lo) lo = $1; if ($1 > hi) hi = $1}
    END {printf "%-16s %-7.3f %-7.3f %-7.3f  %s\n", p, lo, sum / NR, hi, s}'
done <<EOF
discovery|--silent-after-frames 0|--no-home|$root/machine/square.txt
configuration|--silent-after-frames 24|--no-home|$root/machine/square.txt
homing|--silent-after 3||$root/machine/square.txt
rapid|--silent-after 2|--no-home|$out/rapid.nc
path|--silent-after 2|--no-home|$out/path.nc
dwell|--silent-after 2|--no-home|$out/dwell.nc
EOF
rm -rf "$out"
