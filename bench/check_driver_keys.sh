#!/usr/bin/env bash
# The headless driver refuses a key its operation does not read, before it runs: every
# listed operation refuses a key of nonsense, Normalize refuses "target_db" and writes
# nothing, and takes "db". Run by ctest where the driver is built.
# Usage: bench/check_driver_keys.sh <driver> [work-dir]
set -euo pipefail

driver=${1:?usage: check_driver_keys.sh <driver> [work-dir]}
if [ -n "${2:-}" ]; then
  work=$2
  mkdir -p "$work"
else
  work=$(mktemp -d /tmp/pellisar_driver_keys.XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi
input="$work/in.wav"
sox -n -r 8000 -c 1 -b 16 "$input" synth 0.25 sine 440 vol 0.5

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# Runs the driver; sets $status and $err (its error stream).
run() {
  status=0
  err=$("$driver" "$@" 2>&1 > /dev/null) || status=$?
}

for op in $("$driver" list); do
  rm -f "$work/out.wav"
  run "$op" "$input" "$work/out.wav" no_such_key=1
  [ "$status" = 2 ] || fail "$op no_such_key=1 exited $status"
  [[ "$err" == "$op does not know the key no_such_key; it reads"* ]] || fail "$op said: $err"
  [ ! -e "$work/out.wav" ] || fail "$op wrote a file for a refused key"
done

rm -f "$work/out.wav"
run normalize "$input" "$work/out.wav" target_db=-1
[ "$status" = 2 ] || fail "normalize target_db=-1 exited $status"
[[ "$err" == "normalize does not know the key target_db; it reads start, end, db, per_channel, undo, bits, float, dither" ]] ||
  fail "normalize target_db=-1 said: $err"
[ ! -e "$work/out.wav" ] || fail "normalize target_db=-1 wrote a file"

run normalize "$input" "$work/out.wav" db=-1
[ "$status" = 0 ] || fail "normalize db=-1 exited $status: $err"
[ -s "$work/out.wav" ] || fail "normalize db=-1 wrote nothing"

if [ "$failures" = 0 ]; then
  echo "1 passed, 0 failed"
else
  echo "0 passed, 1 failed"
  exit 1
fi
