#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the full build (Release, the build
# that the package test packages, with the controller firmware run under QEMU), then the code
# below the windows again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
export QT_QPA_PLATFORM=offscreen
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release
(cd "$root/build" && ctest --output-on-failure -j"$(nproc)" --timeout 600)
"$root/scripts/build.sh" "$root/build-asan" -DTANDO_QT=OFF -DTANDO_SANITIZE=ON -DTANDO_BENCH=OFF -DTANDO_FIRMWARE=OFF -DCMAKE_BUILD_TYPE=Debug
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure -j"$(nproc)" --timeout 600)
