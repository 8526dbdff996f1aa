#!/usr/bin/env bash
# Runs every operation two builds of the headless driver list on the same generated files
# and compares what they write: the saved WAV byte for byte, and the error stream (the
# transient count, any failure text). For checking that a restructuring left the driver's
# results as they were.
# Usage: bench/compare_driver_outputs.sh <driver-before> <driver-after> [work-dir]
# Dither is switched off (dither=0), so depth changes are deterministic.
set -euo pipefail

before=${1:?usage: compare_driver_outputs.sh <driver-before> <driver-after> [work-dir]}
after=${2:?usage: compare_driver_outputs.sh <driver-before> <driver-after> [work-dir]}
work=${3:-$(mktemp -d /tmp/pellisar_compare.XXXXXX)}
mkdir -p "$work"

stereo="$work/stereo24.wav"
mono="$work/mono16.wav"
[ -f "$stereo" ] || sox -n -r 48000 -c 2 -b 24 "$stereo" synth 10 pinknoise vol 0.5
[ -f "$mono" ] || sox -n -r 44100 -c 1 -b 16 "$mono" synth 10 pinknoise vol 0.5

ops_before=$("$before" list)
ops_after=$("$after" list)
if [ "$ops_before" != "$ops_after" ]; then
  echo "the two drivers list different operations:"
  diff <(echo "$ops_before") <(echo "$ops_after") || true
  exit 1
fi

# The parameters an operation needs beyond the defaults.
params_of() {
  case "$1" in
    convert) echo "bits=16 dither=0" ;;
    resample) echo "rate=32000 dither=0" ;;
    *) echo "dither=0" ;;
  esac
}

compared=0
differing=0
for op in $ops_before; do
  for input in "$stereo" "$mono"; do
    name="$op.$(basename "$input" .wav)"
    read -r -a params <<< "$(params_of "$op")"
    for side in before after; do
      driver=$before
      [ "$side" = after ] && driver=$after
      rm -f "$work/$name.$side.wav"
      status=0
      "$driver" "$op" "$input" "$work/$name.$side.wav" "${params[@]}" > /dev/null 2> "$work/$name.$side.err" || status=$?
      echo "exit $status" >> "$work/$name.$side.err"
    done
    compared=$((compared + 1))
    same=yes
    cmp -s "$work/$name.before.err" "$work/$name.after.err" || same=no
    if [ -f "$work/$name.before.wav" ] || [ -f "$work/$name.after.wav" ]; then
      cmp -s "$work/$name.before.wav" "$work/$name.after.wav" || same=no
      written=$(stat -c %s "$work/$name.after.wav" 2> /dev/null || echo none)
    else
      written=none
    fi
    if [ "$same" = yes ]; then
      echo "same     $name (bytes written: $written; $(tail -n 1 "$work/$name.after.err"))"
    else
      echo "DIFFERS  $name"
      differing=$((differing + 1))
    fi
  done
done
echo "$compared runs of $(echo "$ops_before" | wc -l) operations compared, $differing differ (files in $work)"
[ "$differing" = 0 ]
