#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs one of them at low priority.
#   fuzz/run.sh parse_block|load_program|program_warnings|machine_config|tool_lengths [seconds, default 600]
# Found inputs and the growing corpus stay in build-fuzz/; seeds are in fuzz/corpus/<target>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?target name}
seconds=${2:-600}
out=${FUZZ_BUILD:-$root/build-fuzz}
mkdir -p "$out/corpus/$target" "$out/crashes/$target"
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$root")
sources=("$root"/config/*.cpp "$root/gcode/block_parser.cpp" "$root/gcode/program_buffer.cpp"
         "$root/gcode/program_warnings.cpp"
         "$root/fuzz/fuzz_support.cpp")
clang++-14 "${flags[@]}" "$root/fuzz/${target}_fuzz.cpp" "${sources[@]}" -o "$out/${target}_fuzz"
max_len=4096
[ "$target" = load_program ] && max_len=65536
cd "$out"
exec nice -n 19 "./${target}_fuzz" -max_total_time="$seconds" -max_len="$max_len" \
  -artifact_prefix="$out/crashes/$target/" "corpus/$target" "$root/fuzz/corpus/$target"
