#!/usr/bin/env bash
# Installs, on Debian 12, whatever the build and the tests need that is not there yet;
# with the argument "fuzz", what the fuzz targets need (fuzz/run.sh) instead.
# When another install holds the package manager's locks, waits for it (up to 10 minutes)
# instead of failing.
set -euo pipefail
packages=(build-essential cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          qt6-base-dev libgl-dev xvfb xauth fonts-dejavu-core
          dpkg-dev file
          gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib qemu-system-arm)
[ "${1:-}" = fuzz ] && packages=(clang-14 libclang-rt-14-dev)
lock_wait_seconds=600
retry_seconds=5

# Runs apt-get with the dpkg lock timeout; while apt-get still fails because a lock is
# held (the package lists' lock has no timeout of its own), waits and tries again.
apt_get_waiting() {
  local waited=0 log status
  log=$(mktemp)
  while true; do
    status=0
    $sudo_cmd env DEBIAN_FRONTEND=noninteractive \
      apt-get -o DPkg::Lock::Timeout=$lock_wait_seconds "$@" 2>"$log" || status=$?
    cat "$log" >&2
    if [ $status -eq 0 ]; then rm -f "$log"; return 0; fi
    if ! grep -qiE 'could not get lock|unable to lock|unable to acquire' "$log" ||
       [ $waited -ge $lock_wait_seconds ]; then
      rm -f "$log"
      return $status
    fi
    echo "Waiting for another package manager to finish..." >&2
    sleep $retry_seconds
    waited=$((waited + retry_seconds))
  done
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  apt_get_waiting update -qq
  apt_get_waiting install -y -qq "${missing[@]}"
fi
