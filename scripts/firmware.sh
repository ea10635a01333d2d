#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the controller firmware images into build/firmware/ (NAME.elf, NAME.bin, NAME.map)
# with Debian's gcc-arm-none-eabi and prints each image's flash and RAM use.
#   scripts/firmware.sh [BUILD_DIR]      (default build/; images in BUILD_DIR/firmware)
# TANDO_FW_DEFINES in the environment sets the board's build settings
# (controller/boards/f411/settings.h), e.g. TANDO_FW_DEFINES="FW_BASE_ADDRESS=4;FW_Z_DRIVE=1".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build}/firmware
for tool in arm-none-eabi-g++ arm-none-eabi-size; do
  command -v $tool >/dev/null || { echo "firmware.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 2; }
done
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root/controller/boards" -B "$out/cmake" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/arm-none-eabi.cmake" \
  -DFIRMWARE_OUTPUT_DIR="$out" -DTANDO_FW_DEFINES="${TANDO_FW_DEFINES:-}" "${launcher[@]}" >/dev/null
cmake --build "$out/cmake" -j"$(nproc)"

# Flash: code, constants and the initial values of variables; RAM: variables and the stack.
printf '%-28s %10s %10s\n' image "flash (B)" "RAM (B)"
for elf in "$out"/*.elf; do
  arm-none-eabi-size -A "$elf" | awk -v name="$(basename "$elf")" '
    $1 == ".text" || $1 == ".ARM.exidx" { flash += $2 }
    $1 == ".data" { flash += $2; ram += $2 }
    $1 == ".bss" || $1 == ".stack" { ram += $2 }
    END { printf "%-28s %10d %10d\n", name, flash, ram }'
done
