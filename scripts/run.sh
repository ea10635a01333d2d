#!/usr/bin/env bash
# Installs what is missing, builds, and starts the console in machine/ on the simulated machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
cd "$root/machine"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$root/build/bin/Tando" "$@"
fi
exec "$root/build/bin/Tando" "$@"
