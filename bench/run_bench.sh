#!/usr/bin/env bash
# Times the headless driver against cp and sox on the same generated files, in one run,
# and prints the ratios. Usage: bench/run_bench.sh [build-dir] [work-dir]
#   PELLISAR_BENCH_MINUTES  length of the main file (default 30: 48 kHz stereo 24-bit, ~518 MB)
#   PELLISAR_BENCH_BIG_GB   size of the large file for the open/memory checks (default 2; 0 skips it)
#   PELLISAR_BENCH_RUNS     timed runs per command, the median is reported (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/bench}
work=${2:-$(mktemp -d /tmp/pellisar_bench.XXXXXX)}
minutes=${PELLISAR_BENCH_MINUTES:-30}
big_gb=${PELLISAR_BENCH_BIG_GB:-2}
runs=${PELLISAR_BENCH_RUNS:-3}

if [ ! -x "$build/bench/pellisar_bench_driver" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELLISAR_BUILD_TESTS=OFF -DPELLISAR_BUILD_SHELL=OFF
  cmake --build "$build" -j "$(nproc)" --target pellisar_bench_driver
fi
driver="$build/bench/pellisar_bench_driver"
mkdir -p "$work"
in="$work/in.wav"
small="$work/small.wav"
big="$work/big.wav"

[ -f "$in" ] || sox -n -r 48000 -c 2 -b 24 "$in" synth "$((minutes * 60))" pinknoise vol 0.5
[ -f "$small" ] || sox -n -r 48000 -c 2 -b 24 "$small" synth 180 pinknoise vol 0.5
if [ "$big_gb" != 0 ] && [ ! -f "$big" ]; then
  # 48 kHz stereo 24-bit: 288,000 bytes per second of audio.
  sox -n -r 48000 -c 2 -b 24 "$big" synth "$((big_gb * 1024 * 1024 * 1024 / 288000))" pinknoise vol 0.5
fi
cat "$in" "$small" > /dev/null  # warm the page cache
[ -f "$big" ] && cat "$big" > /dev/null

# Median wall time in seconds of a command run $runs times.
median_seconds() {
  local times=()
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" > /dev/null 2>&1
    t1=$(date +%s.%N)
    times+=("$(echo "$t1 - $t0" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

ratio() { echo "scale=3; $1 / $2" | bc -l; }

report() {  # name, ours, theirs, theirs' name
  printf '%-34s %8.3f s   %-24s %8.3f s   ratio %s\n' "$1" "$2" "$4" "$3" "$(ratio "$2" "$3")"
}

out="$work/out.wav"
echo "Files: $in ($(du -h "$in" | cut -f1))${big:+, $big}"
echo

echo "== Driver's own timings (JSON) =="
"$driver" open "$in"
"$driver" open "$small"
[ -f "$big" ] && "$driver" open "$big"
"$driver" scan "$in"
[ -f "$big" ] && "$driver" scan "$big"
"$driver" findloop "$in" quality=High min_ms=500 xf=480
echo

echo "== Against cp and sox (median of $runs wall times, whole process) =="
ours=$(median_seconds "$driver" save "$in" "$out")
theirs=$(median_seconds cp "$in" "$out")
report "save unedited" "$ours" "$theirs" "cp"
ours=$(median_seconds "$driver" save "$in" "$out" bits=16 dither=1)
theirs=$(median_seconds sox "$in" -b 16 "$out")
report "save 24 -> 16 bit, dither" "$ours" "$theirs" "sox -b 16"

ours=$(median_seconds "$driver" resample "$in" "$out" rate=44100)
theirs=$(median_seconds sox "$in" -r 44100 "$out")
report "resample 48 -> 44.1 kHz (undoable)" "$ours" "$theirs" "sox -r 44100"
ours=$(median_seconds "$driver" convert "$in" "$out" rate=44100)
report "convert 48 -> 44.1 kHz (streamed)" "$ours" "$theirs" "sox -r 44100"
ours=$(median_seconds "$driver" gain "$in" "$out" db=-3)
theirs=$(median_seconds cp "$in" "$out")
report "gain -3 dB, saved" "$ours" "$theirs" "cp"
echo

echo "== Filters, EQ, dynamics and normalize against sox (median of $runs wall times, whole file, saved) =="
ours=$(median_seconds "$driver" highpass "$in" "$out" freq=100 poles=2)
theirs=$(median_seconds sox "$in" "$out" highpass 100)
report "highpass 100 Hz" "$ours" "$theirs" "sox highpass"
ours=$(median_seconds "$driver" eq "$in" "$out" type=0 gain_0=3 gain_1=-2 gain_2=4)
theirs=$(median_seconds sox "$in" "$out" equalizer 250 1q 3 equalizer 1000 1q -2 equalizer 4000 1q 4)
report "eq 3-band" "$ours" "$theirs" "sox equalizer x3"
ours=$(median_seconds "$driver" compressor "$in" "$out" threshold_db=-12 ratio=4 attack_ms=10 release_ms=100)
theirs=$(median_seconds sox "$in" "$out" compand 0.01,0.1 6:-70,-70,-12,-12,0,-9)
report "compressor 4:1 at -12 dB" "$ours" "$theirs" "sox compand"
ours=$(median_seconds "$driver" normalize "$in" "$out")
theirs=$(median_seconds sox "$in" "$out" norm)
report "normalize to 0 dBFS" "$ours" "$theirs" "sox norm"
echo

echo "== Noise reduction and convolution against sox and ffmpeg (generated excerpt, median of $runs wall times) =="
excerpt_minutes=${PELLISAR_BENCH_EXCERPT_MINUTES:-10}
excerpt="$work/excerpt_${excerpt_minutes}m.wav"
ir="$work/ir_2s.wav"
# Pink noise with a 330 Hz tone from 500 ms on, 48 kHz stereo 24-bit: the first 500 ms is the noise profile.
excerpt_secs=$((excerpt_minutes * 60))
[ -f "$excerpt" ] || sox -m "|sox -n -r 48000 -c 2 -p synth $excerpt_secs pinknoise vol 0.2" \
  "|sox -n -r 48000 -c 2 -p synth $excerpt_secs sine 330 vol 0.4 pad 0.5 0" -b 24 "$excerpt" trim 0 "$excerpt_secs"
[ -f "$ir" ] || sox -n -r 48000 -c 2 -b 24 "$ir" synth 2 whitenoise vol 0.5 fade p 0 2 2
cat "$excerpt" > /dev/null
peak_growth_mb() { "$@" 2>/dev/null | sed -n 's/.*"peak_rss_growth_mb": \([0-9.]*\).*/\1/p'; }
ours=$(median_seconds "$driver" noisered "$excerpt" "$out")
theirs=$(median_seconds sh -c "sox '$excerpt' -n trim 0 0.5 noiseprof '$work/noise.prof' && sox '$excerpt' '$out' noisered '$work/noise.prof' 0.5")
report "noise reduction, ${excerpt_minutes} min" "$ours" "$theirs" "sox noiseprof+noisered"
nr_audio_bytes=$((excerpt_minutes * 60 * 48000 * 2 * 4))
printf '  peak RSS growth %s MB, cost estimate %s MB\n' "$(peak_growth_mb "$driver" noisered "$excerpt" "$out")" \
  "$(echo "(284164096 + 4.42 * $nr_audio_bytes) / 1048576" | bc -l | xargs printf '%.0f')"
if ! command -v ffmpeg > /dev/null && [ "$(id -u)" = 0 ]; then
  apt-get install -y -qq ffmpeg > /dev/null 2>&1 || { apt-get update -qq > /dev/null 2>&1 && apt-get install -y -qq ffmpeg > /dev/null 2>&1; } || true
fi
ours=$(median_seconds "$driver" convolve "$excerpt" "$out" ir="$ir")
if command -v ffmpeg > /dev/null; then
  theirs=$(median_seconds ffmpeg -y -loglevel error -i "$excerpt" -i "$ir" -filter_complex "[0:a][1:a]afir" -c:a pcm_s24le "$out")
  report "convolve, 2 s IR, ${excerpt_minutes} min" "$ours" "$theirs" "ffmpeg -af afir"
else
  printf '%-34s %8.3f s   (ffmpeg missing and not root: comparison skipped)\n' "convolve, 2 s IR, ${excerpt_minutes} min" "$ours"
fi
printf '  peak RSS growth %s MB\n' "$(peak_growth_mb "$driver" convolve "$excerpt" "$out" ir="$ir")"
echo

echo "== Edits and their undo: the large file should be no slower than the small one =="
for op in cut paste reverse gain trim; do
  for f in "$small" "$big"; do
    [ -f "$f" ] || continue
    "$driver" "$op" "$f" undo=1
  done
done
rm -f "$out"
echo
echo "Work folder: $work (generated files are kept for the next run)"
