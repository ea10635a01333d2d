#!/usr/bin/env bash
# Runs on a lossy line give the clean line's report: tando-sim --port against vekbus-emu
# losing and damaging frames both ways, seed after seed, compared with the same program on
# the simulated machine ("SIM", virtual time). Compared: result, line, messages (line and
# text), blocks, paths, segments, rapids and the final position; not the times or the
# extents, which the wall clock samples differently.
#
#   bench/serial/lossy_line.sh [options]
#     --build DIR      build folder with bin/tando-sim and bin/vekbus-emu (default: build)
#     --seeds N        seeds 1..N of each case (default 50)
#     --levels "P..."  loss levels: each frame lost with P and damaged with P (default "0.02 0.05")
#     --programs "F.." programs (default: machine/square.txt bench/serial/arcs.nc)
#     --modes "M.."    homed, no-home or both (default "homed no-home")
#     --jobs J         runs at once (default 6)
#     --load N         N busy loops beside the runs, for a loaded machine (default 0)
#     --out DIR        keep every report and emulator log here (default: a temporary folder)
#
# Prints one line per case: runs, runs that matched, the seeds that did not (with why: comm
# the line was declared lost, start a leaderless group start was lost, other), frames
# repeated (requests the controllers answered from their kept reply), frames received and
# the slowest run's seconds.
# Exit status 0 when every run matched. Needs jq.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
self=$root/bench/serial/$(basename "$0")

if [ "${1:-}" = --one ]; then
  # One run: --one BUILD OUT LEVEL PROGRAM MODE SEED; prints "case seed ok|differs repeats seconds".
  build=$2 out=$3 level=$4 program=$5 mode=$6 seed=$7
  name="$level-$(basename "$program")-$mode-$seed"
  link="$out/$name.line"
  "$build/bin/vekbus-emu" --link "$link" --ini "$root/machine/tando.ini" \
    --drop "$level" --corrupt "$level" --seed "$seed" --trace 2> >(grep -E 'addr 255|vekbus-emu' >"$out/$name.emu") &
  emu=$!
  for _ in $(seq 200); do [ -L "$link" ] && break; sleep 0.01; done
  home=()
  [ "$mode" = no-home ] && home=(--no-home)
  start=$(date +%s%N)
  (cd "$root/machine" && "$build/bin/tando-sim" --json "${home[@]}" --port "$link" "$program") \
    >"$out/$name.json" 2>"$out/$name.err" || true
  seconds=$(awk -v a="$start" -v b="$(date +%s%N)" 'BEGIN {print (b - a) / 1e9}')
  kill -TERM "$emu" 2>/dev/null || true
  wait "$emu" 2>/dev/null || true
  for _ in $(seq 200); do grep -q 'frames received' "$out/$name.emu" && break; sleep 0.01; done  # the filter's last line
  reference="$out/reference-$(basename "$program")-$mode.json"
  # A run that differs: "comm" when the line was declared lost, "start" when a leaderless
  # group start (answered by nobody, so never repeated) was lost on the way, else "other".
  verdict=other
  if cmp -s <(jq -S "$FIELDS" "$out/$name.json" 2>/dev/null) <(jq -S "$FIELDS" "$reference"); then
    verdict=ok
  elif [ "$(jq -r .result "$out/$name.json" 2>/dev/null)" = comm ]; then
    verdict=comm
  elif grep -q 'addr 255 request.*\[\(lost\|corrupted\)\]' "$out/$name.emu"; then
    verdict=start
  fi
  repeats=$(grep -o 'repeats answered [0-9]*' "$out/$name.emu" | grep -o '[0-9]*$' || echo 0)
  printf '%s %s %s %s %s %.1f\n' "$level $(basename "$program") $mode" "$seed" "$verdict" "${repeats:-0}" \
    "$(grep -o 'frames received [0-9]*' "$out/$name.emu" | grep -o '[0-9]*$' || echo 0)" "$seconds"
  exit 0
fi

build=$root/build seeds=50 levels="0.02 0.05" jobs=6 load=0 out=""
programs="$root/machine/square.txt $root/bench/serial/arcs.nc"
modes="homed no-home"
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --seeds) seeds=$2; shift 2 ;;
    --levels) levels=$2; shift 2 ;;
    --programs) programs=$2; shift 2 ;;
    --modes) modes=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --load) load=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "lossy_line.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
export LD_LIBRARY_PATH="$build/bin${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"  # a copied build's own libraries
command -v jq >/dev/null || { echo "lossy_line.sh: needs jq (apt-get install jq)" >&2; exit 2; }
[ -n "$out" ] || out=$(mktemp -d /tmp/lossy-line-XXXXXX)
mkdir -p "$out"
export FIELDS='{result, line, messages: [.messages[] | {line, text}], blocks, paths, segments, rapids, final}'

loops=()
cleanup() { for p in "${loops[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

# The clean line's report of each program and mode.
for program in $programs; do
  for mode in $modes; do
    home=()
    [ "$mode" = no-home ] && home=(--no-home)
    (cd "$root/machine" && "$build/bin/tando-sim" --json "${home[@]}" "$program") \
      >"$out/reference-$(basename "$program")-$mode.json" || true
  done
done

for _ in $(seq "$load"); do
  (while :; do :; done) &
  loops+=($!)
done

for level in $levels; do
  for program in $programs; do
    for mode in $modes; do
      for seed in $(seq "$seeds"); do echo "$level $program $mode $seed"; done
    done
  done
done | xargs -P "$jobs" -L 1 bash -c '"$0" --one "$1" "$2" "$3" "$4" "$5" "$6"' "$self" "$build" "$out" \
  > "$out/runs.txt"
cleanup
loops=()

echo "loss  program     mode     runs  matched  differing seeds            repeats  frames   slowest s"
failed=0
while read -r level program mode; do
  lines=$(awk -v l="$level" -v p="$program" -v m="$mode" '$1==l && $2==p && $3==m' "$out/runs.txt")
  runs=$(echo "$lines" | wc -l)
  ok=$(echo "$lines" | awk '$5=="ok"' | wc -l)
  bad=$(echo "$lines" | awk '$5!="ok" {printf "%s:%s ", $4, $5}')
  repeats=$(echo "$lines" | awk '{s+=$6} END {print s}')
  frames=$(echo "$lines" | awk '{s+=$7} END {print s}')
  slowest=$(echo "$lines" | awk 'BEGIN {m=0} {if ($8>m) m=$8} END {print m}')
  printf '%-5s %-11s %-8s %4d  %7d  %-26s %7d  %7d  %6.1f\n' "$level" "$program" "$mode" "$runs" "$ok" "${bad:--}" \
    "$repeats" "$frames" "$slowest"
  [ "$ok" -eq "$runs" ] || failed=1
done < <(awk '{print $1, $2, $3}' "$out/runs.txt" | sort -u)
echo "reports and logs: $out"
exit $failed
