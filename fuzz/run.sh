#!/usr/bin/env bash
# Builds a fuzz target with clang's libFuzzer (AddressSanitizer and UndefinedBehaviorSanitizer
# on) and runs it at low priority, installing clang first when it is missing.
#   fuzz/run.sh TARGET [seconds, default 600]
#   targets: parse_block load_program program_warnings machine_config tool_lengths (the readers)
#            frame_hunter host_replies controller_node (the controller line: both ends'
#            frame hunts, the host's replies, the controller core's request handling, which
#            the firmware, the emulator and "SIM" run)
# Found inputs and the growing corpus stay in build-fuzz/; seeds are in fuzz/corpus/<target>/,
# and for the line's targets are made by fuzz/frame_seeds.cpp into build-fuzz/seeds/<target>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?target name}
seconds=${2:-600}
out=${FUZZ_BUILD:-$root/build-fuzz}
"$root/scripts/install-deps.sh" fuzz  # clang-14 and its sanitizer and fuzzer runtimes
mkdir -p "$out/corpus/$target" "$out/crashes/$target"
flags=(-std=c++20 -O1 -g -fconstexpr-steps=20000000 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$root")
seeds=("$root/fuzz/corpus/$target")
vekbus=("$root"/vekbus/*.cpp)
core=("$root"/controller/core/*.cpp "$root"/controller/sim_plant/*.cpp)
case $target in
  frame_hunter) sources=("$root/controller/core/frame.cpp") ;;
  host_replies) sources=("$root/controller/core/frame.cpp" "$root/vekbus/wire.cpp") ;;
  controller_node) sources=("${core[@]}") ;;
  *)
    # Every source of the readers' layers, so that a file added to them never leaves a
    # target unlinked (nothing in CI builds these targets).
    sources=("$root"/config/*.cpp "$root"/gcode/*.cpp "$root"/corvane/*.cpp "${vekbus[@]}"
             "${core[@]}" "$root/fuzz/fuzz_support.cpp")
    ;;
esac
if [ ! -d "$root/fuzz/corpus/$target" ]; then  # the line's targets: seeds made by its encoder
  clang++-14 -std=c++20 -O1 -I"$root" "$root/fuzz/frame_seeds.cpp" "${vekbus[@]}" "${core[@]}" -o "$out/frame_seeds"
  "$out/frame_seeds" "$out/seeds"
  seeds=("$out/seeds/$target")
fi
clang++-14 "${flags[@]}" "$root/fuzz/${target}_fuzz.cpp" "${sources[@]}" -o "$out/${target}_fuzz"
max_len=4096
[ "$target" = load_program ] && max_len=65536
cd "$out"
exec nice -n 19 "./${target}_fuzz" -max_total_time="$seconds" -max_len="$max_len" \
  -artifact_prefix="$out/crashes/$target/" "corpus/$target" "${seeds[@]}"
