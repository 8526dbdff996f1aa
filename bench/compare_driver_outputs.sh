#!/usr/bin/env bash
# Runs every operation two builds of the headless driver list on the same generated files
# and compares what they write: the saved WAV byte for byte, and the error stream (the
# transient count, any failure text). For checking that a restructuring left the driver's
# results as they were.
# Usage: bench/compare_driver_outputs.sh <driver-before> <driver-after> [work-dir]
# Saves write 32-bit float, and Convert converts to it: the driver's integer saves of edited
# audio dither from an unpredictably seeded generator, and float needs no dither, so every
# run of the same code writes the same bytes (and every sample is compared exactly).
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
    convert) echo "bits=32" ;;
    resample) echo "rate=32000 bits=32" ;;
    # They save nothing, so they take no format (the driver refuses keys it does not read).
    open|scan|transients|levels) echo "" ;;
    *) echo "bits=32 float=1" ;;
  esac
}

# Every listed operation with its defaults, then a few with values of their own.
runs=$(for op in $ops_before; do echo "$op"; done
  echo "fadein shape=s_curve start=1000 end=200000"
  echo "fadeout shape=s_curve"
  echo "normalize db=-3 per_channel=1"
  echo "normalize db=-1 start=48000 end=96000"
  echo "killhiss start=1000 end=50000"
  echo "symmetrize start=1000 end=50000")

compared=0
differing=0
while read -r op extra; do
  for input in "$stereo" "$mono"; do
    name="$op.$(basename "$input" .wav)"
    [ -n "$extra" ] && name="$name.$(echo "$extra" | tr ' =' '_-')"
    read -r -a params <<< "$(params_of "$op") $extra"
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
done <<< "$runs"
echo "$compared runs of $(echo "$ops_before" | wc -l) operations compared, $differing differ (files in $work)"
[ "$differing" = 0 ]
