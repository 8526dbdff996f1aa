#!/usr/bin/env bash
# Times the headless driver against cp and sox on the same generated files, in one run,
# and prints the ratios. Usage: bench/run_bench.sh [build-dir] [work-dir]
#   PELLISAR_BENCH_MINUTES  length of the main file (default 30: 48 kHz stereo 24-bit, ~518 MB)
#   PELLISAR_BENCH_BIG_GB   size of the large file for the open/memory checks (default 2; 0 skips it)
#   PELLISAR_BENCH_RUNS     timed runs per command and side, the median is reported (default 3)
#   PELLISAR_BENCH_FILTERS_ONLY 1: only the filter, EQ, dynamics, noise reduction and convolution
#                           rows against sox and ffmpeg, then stop
#   PELLISAR_BENCH_LEVELS_ONLY  1: only the level rows (Gain saved against cp, Normalize against
#                           sox norm), then stop
#   PELLISAR_EDITOR_BENCH   the editor's open benchmark (default build/rel/bench/bench_editor_open; it
#                           needs the Qt build: cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release
#                           && ninja -C build/rel -j2 bench_editor_open); run last, skipped when not built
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
# Writes $1 as four little-endian bytes.
le32() { printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) \
  $((($1 >> 16) & 255)) $((($1 >> 24) & 255)))"; }
# A copy of $1 carrying what a field recorder writes before the audio: a bext of 602
# bytes and an iXML of 6,800 (the audio then starts past the writer's first blocks).
with_recorder_metadata() {
  local size
  size=$(stat -c %s "$1")
  {
    printf 'RIFF'; le32 $((size - 8 + 8 + 602 + 8 + 6800)); printf 'WAVE'
    printf 'bext'; le32 602; head -c 602 /dev/zero
    printf 'iXML'; le32 6800; head -c 6800 /dev/zero
    tail -c +13 "$1"
  } > "$2"
}
tagged="$work/in_bext_ixml.wav"
[ -f "$tagged" ] || with_recorder_metadata "$in" "$tagged"
cat "$in" "$small" "$tagged" > /dev/null  # warm the page cache
[ -f "$big" ] && cat "$big" > /dev/null

# Median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Median wall time in seconds of a command run $runs times (no peer to compare with).
median_seconds() {
  local times=() t0 t1
  for _ in $(seq "$runs"); do
    t0=$(date +%s.%N)
    "$@" > /dev/null 2>&1
    t1=$(date +%s.%N)
    times+=("$(echo "$t1 - $t0" | bc -l)")
  done
  median "${times[@]}"
}

ratio() { echo "scale=3; $1 / $2" | bc -l; }

# Every timed run starts from the same state of $out, with nothing left to write back:
#   new       $out removed, then sync
#   existing  $out present (a copy of the input the first time, else the last run's
#             output), then sync: what Save meets when it saves over a file
prepare_output() {
  case "$1" in
    new) rm -f "$out" ;;
    existing) [ -f "$out" ] || cp "$in" "$out" ;;
    *) echo "unknown output state $1" >&2; exit 2 ;;
  esac
  sync
}

# One timed run: prints the command's seconds and the seconds until a sync after it
# returned. Our driver syncs what it saves; cp and sox leave their output in the page
# cache, so only the second figure is a durable one for them.
time_run() {
  local t0 t1 t2
  t0=$(date +%s.%N)
  "$@" > /dev/null 2>&1 || echo "warning: '$*' failed" >&2
  t1=$(date +%s.%N)
  sync
  t2=$(date +%s.%N)
  echo "$(echo "$t1 - $t0" | bc -l) $(echo "$t2 - $t0" | bc -l)"
}

# compare <row> <new|existing> <peer name> <our command ...> -- <peer command ...>
# Our runs and the peer's are interleaved and the one that goes first alternates, so
# neither side finds the machine warmed by its own previous run. Prints the medians:
# ours, the peer's, the peer's plus sync, and our time over each of the latter two.
compare() {
  local name=$1 state=$2 peer=$3
  shift 3
  local ours=() theirs=()
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done
  shift
  theirs=("$@")
  local our_times=() peer_times=() peer_sync_times=() order a b r who
  for r in $(seq "$runs"); do
    if [ $((r % 2)) = 1 ]; then order="ours peer"; else order="peer ours"; fi
    for who in $order; do
      prepare_output "$state"
      if [ "$who" = ours ]; then
        read -r a b < <(time_run "${ours[@]}")
        our_times+=("$a")
      else
        read -r a b < <(time_run "${theirs[@]}")
        peer_times+=("$a")
        peer_sync_times+=("$b")
      fi
    done
  done
  local m_ours m_peer m_sync
  m_ours=$(median "${our_times[@]}")
  m_peer=$(median "${peer_times[@]}")
  m_sync=$(median "${peer_sync_times[@]}")
  printf '%-40s %7.3f s  %-22s %7.3f s  +sync %7.3f s   ratio %5s  vs +sync %5s\n' \
    "$name" "$m_ours" "$peer" "$m_peer" "$m_sync" "$(ratio "$m_ours" "$m_peer")" "$(ratio "$m_ours" "$m_sync")"
}

out="$work/out.wav"
echo "Files: $in ($(du -h "$in" | cut -f1))$([ -f "$big" ] && echo ", $big ($(du -h "$big" | cut -f1))")"
echo "Each row: median of $runs runs per side, ours and the peer's interleaved in alternating order;"
echo "every run starts from a synced machine, the output removed ('new') or present ('existing')."
echo

# The filter, EQ, dynamics, noise reduction and convolution rows against their peers.
filter_and_effect_rows() {
  echo "== Filters, EQ, dynamics and normalize against sox (whole file, saved to a new file) =="
  compare "highpass 100 Hz" new "sox highpass" "$driver" highpass "$in" "$out" freq=100 poles=2 -- \
    sox "$in" "$out" highpass 100
  compare "eq 3-band" new "sox equalizer x3" "$driver" eq "$in" "$out" type=0 gain_0=3 gain_1=-2 gain_2=4 -- \
    sox "$in" "$out" equalizer 250 1q 3 equalizer 1000 1q -2 equalizer 4000 1q 4
  compare "compressor 4:1 at -12 dB" new "sox compand" \
    "$driver" compressor "$in" "$out" threshold_db=-12 ratio=4 attack_ms=10 release_ms=100 -- \
    sox "$in" "$out" compand 0.01,0.1 6:-70,-70,-12,-12,0,-9
  compare "normalize to 0 dBFS" new "sox norm" "$driver" normalize "$in" "$out" -- sox "$in" "$out" norm
  echo

  echo "== Noise reduction and convolution against sox and ffmpeg (generated excerpt, saved to a new file) =="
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
  compare "noise reduction, ${excerpt_minutes} min" new "sox noiseprof+noisered" "$driver" noisered "$excerpt" "$out" -- \
    sh -c "sox '$excerpt' -n trim 0 0.5 noiseprof '$work/noise.prof' && sox '$excerpt' '$out' noisered '$work/noise.prof' 0.5"
  nr_audio_bytes=$((excerpt_minutes * 60 * 48000 * 2 * 4))
  printf '  peak RSS growth %s MB, cost estimate %s MB\n' "$(peak_growth_mb "$driver" noisered "$excerpt" "$out")" \
    "$(echo "(284164096 + 4.42 * $nr_audio_bytes) / 1048576" | bc -l | xargs printf '%.0f')"
  if ! command -v ffmpeg > /dev/null && [ "$(id -u)" = 0 ]; then
    apt-get install -y -qq ffmpeg > /dev/null 2>&1 || { apt-get update -qq > /dev/null 2>&1 && apt-get install -y -qq ffmpeg > /dev/null 2>&1; } || true
  fi
  if command -v ffmpeg > /dev/null; then
    compare "convolve, 2 s IR, ${excerpt_minutes} min" new "ffmpeg -af afir" "$driver" convolve "$excerpt" "$out" ir="$ir" -- \
      ffmpeg -y -loglevel error -i "$excerpt" -i "$ir" -filter_complex "[0:a][1:a]afir" -c:a pcm_s24le "$out"
  else
    printf '%-40s %7.3f s  (ffmpeg missing and not root: comparison skipped)\n' "convolve, 2 s IR, ${excerpt_minutes} min" \
      "$(median_seconds "$driver" convolve "$excerpt" "$out" ir="$ir")"
  fi
  printf '  peak RSS growth %s MB\n' "$(peak_growth_mb "$driver" convolve "$excerpt" "$out" ir="$ir")"
  echo
}

if [ "${PELLISAR_BENCH_FILTERS_ONLY:-0}" = 1 ]; then
  filter_and_effect_rows
  rm -f "$out"
  echo "Work folder: $work (generated files are kept for the next run)"
  exit 0
fi

if [ "${PELLISAR_BENCH_LEVELS_ONLY:-0}" = 1 ]; then
  echo "== Level processes saved, against cp and sox norm =="
  compare "gain -3 dB, new file" new "cp" "$driver" gain "$in" "$out" db=-3 -- cp "$in" "$out"
  compare "gain -3 dB saved over existing" existing "cp" "$driver" gain "$in" "$out" db=-3 -- cp "$in" "$out"
  rm -f "$out"
  compare "gain -3 dB, bext+iXML, new file" new "cp" "$driver" gain "$tagged" "$out" db=-3 -- cp "$tagged" "$out"
  compare "normalize to 0 dBFS" new "sox norm" "$driver" normalize "$in" "$out" -- sox "$in" "$out" norm
  rm -f "$out"
  echo "Work folder: $work (generated files are kept for the next run)"
  exit 0
fi

echo "== Save over an existing synced file, alone (what Save does) =="
compare "save unedited over existing (alone)" existing "cp" "$driver" save "$in" "$out" -- cp "$in" "$out"
echo

echo "== Driver's own timings (JSON) =="
"$driver" open "$in"
"$driver" open "$small"
[ -f "$big" ] && "$driver" open "$big"
"$driver" scan "$in"
[ -f "$big" ] && "$driver" scan "$big"
"$driver" findloop "$in" quality=High min_ms=500 xf=480
echo

echo "== Against cp and sox (whole process) =="
compare "save unedited, new file" new "cp" "$driver" save "$in" "$out" -- cp "$in" "$out"
compare "save 24 -> 16 bit, dither, new file" new "sox -b 16" "$driver" save "$in" "$out" bits=16 dither=1 -- \
  sox "$in" -b 16 "$out"
compare "convert 48 -> 44.1 kHz (undoable)" new "sox -r 44100" "$driver" convert "$in" "$out" rate=44100 -- \
  sox "$in" -r 44100 "$out"
compare "gain -3 dB, new file" new "cp" "$driver" gain "$in" "$out" db=-3 -- cp "$in" "$out"
compare "gain -3 dB, bext+iXML, new file" new "cp" "$driver" gain "$tagged" "$out" db=-3 -- cp "$tagged" "$out"
echo

filter_and_effect_rows

echo "== Edits and their undo: the large file should be no slower than the small one =="
for op in cut paste reverse gain trim; do
  for f in "$small" "$big"; do
    [ -f "$f" ] || continue
    "$driver" "$op" "$f" undo=1
  done
done
echo

echo "== Save over an existing synced file, after the other processes have run =="
rm -f "$out"
compare "save unedited over existing (after)" existing "cp" "$driver" save "$in" "$out" -- cp "$in" "$out"
compare "gain -3 dB saved over existing (after)" existing "cp" "$driver" gain "$in" "$out" db=-3 -- cp "$in" "$out"
rm -f "$out"
echo

echo "== Opening in the editor: the large file through the Open dialog, 100 small files dropped at once =="
editor_bench=${PELLISAR_EDITOR_BENCH:-$build/bench/bench_editor_open}
if [ -x "$editor_bench" ]; then
  "$editor_bench" "$work" 2>/dev/null || echo "warning: $editor_bench failed" >&2
else
  echo "($editor_bench not built: skipped)"
fi
echo
# The editor is built only with the shell (PELLISAR_BUILD_SHELL=ON): a build dir that has
# it also times saving from the editor against the core's save of the same document.
if [ -x "$build/bench/bench_editor_save" ]; then
  echo "== Saving from the editor (modal job) against the core's save, same edited document =="
  "$build/bench/bench_editor_save" "$in" "$work/editor_save" "$runs" 2>/dev/null
  rm -rf "$work/editor_save"
  echo
fi
echo "Work folder: $work (generated files are kept for the next run)"
