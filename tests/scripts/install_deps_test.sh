#!/usr/bin/env bash
# scripts/install-deps.sh against stand-ins for the package tools: a package manager whose
# locks another install holds for a while is waited for; any other failure still fails.
set -uo pipefail
script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/install-deps.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# Stand-ins: nothing is installed; apt-get fails `busy` times with the lock message of the
# command named by `busy_on`, then succeeds, or fails once with `other_error`.
mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
cat >"$work/bin/id" <<'STUB'
#!/bin/sh
echo 1000
STUB
cat >"$work/bin/sudo" <<'STUB'
#!/bin/sh
exec "$@"
STUB
cat >"$work/bin/sleep" <<'STUB'
#!/bin/sh
echo "sleep $*" >>"$STUB_LOG"
STUB
cat >"$work/bin/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $*" >>"$STUB_LOG"
for word in "$@"; do
  case "$word" in update|install) command=$word ;; esac
done
if [ -n "${other_error:-}" ] && [ "$command" = install ]; then
  echo "E: $other_error" >&2
  exit 100
fi
if [ "$command" = "$busy_on" ]; then
  count=$(cat "$STUB_COUNT" 2>/dev/null || echo 0)
  if [ "$count" -lt "$busy" ]; then
    echo $((count + 1)) >"$STUB_COUNT"
    case "$command" in
      update) echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4321 (apt-get)" >&2 ;;
      *) echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4321 (apt-get)" >&2 ;;
    esac
    exit 100
  fi
fi
exit 0
STUB
chmod +x "$work/bin/"*

# name, busy_on, busy, other_error, expected exit, expected apt-get calls, expected sleeps
run_case() {
  local name=$1 busy_on=$2 busy=$3 other_error=$4 want_exit=$5 want_calls=$6 want_sleeps=$7
  rm -f "$work/log" "$work/count"
  touch "$work/log"
  local status=0
  PATH="$work/bin:$PATH" STUB_LOG="$work/log" STUB_COUNT="$work/count" busy_on=$busy_on busy=$busy \
    other_error=$other_error bash "$script" >"$work/out" 2>&1 || status=$?
  local calls sleeps
  calls=$(grep -c '^apt-get' "$work/log")
  sleeps=$(grep -c '^sleep' "$work/log")
  if [ "$status" -ne "$want_exit" ] || [ "$calls" -ne "$want_calls" ] || [ "$sleeps" -ne "$want_sleeps" ]; then
    echo "FAIL $name: exit $status (want $want_exit), $calls apt-get calls (want $want_calls)," \
         "$sleeps waits (want $want_sleeps)"
    cat "$work/out" "$work/log"
    failures=$((failures + 1))
  fi
  if [ "$want_exit" -eq 0 ] && ! grep -q '^apt-get .*DPkg::Lock::Timeout=[1-9].* install ' "$work/log"; then
    echo "FAIL $name: the install does not wait for dpkg's lock"
    cat "$work/log"
    failures=$((failures + 1))
  fi
}

run_case "nothing else running" none 0 "" 0 2 0
run_case "lists locked by another update" update 3 "" 0 5 3
run_case "dpkg locked past its timeout" install 1 "" 0 3 1
run_case "unknown package" none 0 "Unable to locate package qt6-base-dev" 100 2 0

[ $failures -eq 0 ] && echo "install-deps: all cases passed"
exit $((failures > 0))
