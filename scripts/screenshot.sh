#!/usr/bin/env bash
# Takes the README's screenshot: builds the editor as scripts/run.sh does, generates a few
# small WAV files (a drum loop, a plucked arpeggio, a tone with markers, noise swells), writes a project
# that places them on the canvas, starts the editor on a virtual X display (Xvfb, no
# window manager) with a fresh home folder, opens the project through its Open Project
# dialog and saves a screenshot of the window once every overview is drawn.
# Usage: scripts/screenshot.sh [output.png]   (default docs/screenshot.png)
# Installs Xvfb, xdotool, x11-utils and ImageMagick when missing and run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-docs/screenshot.png}
width=1440
height=900

# shellcheck source=scripts/xvfb_tools.sh
source scripts/xvfb_tools.sh
prepare_editor_on_xvfb

home=$(mktemp -d /tmp/pellisar_shot_home.XXXXXX)
files="$home/Samples"
mkdir -p "$files"

# A two-bar drum loop at 120 BPM: kick, hat, snare, hat on every beat's eighths.
drum() { sox -n -r 44100 -c 2 -b 16 "$files/$1.wav" "${@:2}"; }
drum kick synth 0.25 sine 120:45 fade q 0.002 0.25 0.22 vol 0.95
drum hat synth 0.25 whitenoise vol 0.35 highpass 7000 fade q 0.001 0.25 0.2
drum snare synth 0.25 whitenoise synth 0.25 sine mix 190 lowpass 5000 fade q 0.001 0.25 0.2 vol 0.7
(cd "$files" && sox kick.wav hat.wav snare.wav hat.wav kick.wav kick.wav snare.wav hat.wav \
  kick.wav hat.wav snare.wav hat.wav kick.wav hat.wav snare.wav snare.wav "Drum Loop 120.wav")
rm "$files"/kick.wav "$files"/hat.wav "$files"/snare.wav
notes=()
for note in C3 E3 G3 C4 G3 E3; do notes+=("|sox -n -r 48000 -c 2 -p synth 0.75 pluck $note vol 0.8"); done
sox "${notes[@]}" -b 24 "$files/Pluck Arpeggio.wav"
sox -n -r 48000 -c 1 -b 24 "$files/Tone 220 Hz.wav" synth 4 sine 220 tremolo 1.5 70 fade 0.2 4 0.6 vol 0.8
sox -n -r 48000 -c 2 -b 16 "$files/Noise Swells.wav" synth 6 pinknoise tremolo 0.5 90 fade 0.5 6 0.5 vol 0.95

# Markers on the tone, every second: a cue chunk appended after its data.
python3 - "$files/Tone 220 Hz.wav" 48000 96000 144000 <<'EOF'
import struct, sys
path, frames = sys.argv[1], [int(f) for f in sys.argv[2:]]
body = struct.pack("<I", len(frames))
for n, frame in enumerate(frames, 1):
    body += struct.pack("<II4sIII", n, frame, b"data", 0, 0, frame)
with open(path, "r+b") as f:
    f.seek(0, 2)
    if f.tell() % 2: f.write(b"\0")
    f.write(b"cue " + struct.pack("<I", len(body)) + body)
    size = f.tell()
    f.seek(4)
    f.write(struct.pack("<I", size - 8))
EOF

# Two rows of two windows around the canvas's centre, at a zoom that shows them all in
# the window's first size.
project="$files/Screenshot.kzwave"
cat > "$project" <<EOF
{
  "patch_type": "kzwave",
  "project_name": "Screenshot",
  "nodes": [
    {"path": "$files/Drum Loop 120.wav", "pos": [9300, 9650], "size": [660, 300], "selection": [44100, 88200]},
    {"path": "$files/Pluck Arpeggio.wav", "pos": [9990, 9650], "size": [660, 300]},
    {"path": "$files/Tone 220 Hz.wav", "pos": [9300, 9980], "size": [660, 280]},
    {"path": "$files/Noise Swells.wav", "pos": [9990, 9980], "size": [660, 280]}
  ],
  "canvas": {"zoom_level": -1, "center": [9975, 9955]}
}
EOF

start_xvfb_session "${width}x${height}" "$home/xvfb.log" "$home"

HOME=$home SDL_AUDIODRIVER=dummy build/release/editor/pellisar > "$home/editor.log" 2>&1 &
editor=$!
xdotool search --sync --name "Pellisar" > /dev/null
sleep 2

# Open Project by its key, once a click on the empty canvas gave the window the focus.
xdotool mousemove $((width / 2)) $((height / 2)) click 1
sleep 0.3
xdotool key ctrl+o
sleep 1.5
xdotool type --delay 10 "$project"
xdotool key Return

log="$home/Documents/Talvenmark - Pellisar/Talvenmark - Pellisar.log"
loaded() { { cat "$log" 2> /dev/null || true; } | grep -c "Loaded " || true; }
for _ in $(seq 100); do
  [ "$(loaded)" -ge 4 ] && break
  sleep 0.2
done
if [ "$(loaded)" -lt 4 ]; then
  echo "the project's files did not open; the editor's log:" >&2
  cat "$log" "$home/editor.log" >&2 2> /dev/null || true
  exit 1
fi
# The pointer away from the windows, so no hover state shows; the overviews scan meanwhile.
xdotool mousemove $((width - 5)) $((height - 5))
sleep 3

# The main window is the largest of those named so (Qt keeps small helper windows too).
geometry=$(for id in $(xdotool search --onlyvisible --name "Pellisar"); do
  xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /Width:/{w=$2} /Height:/{h=$2} END{print w * h, w "x" h "+" x "+" y}'
done | sort -n | tail -n 1 | cut -d" " -f2)
mkdir -p "$(dirname "$out")"
import -window root -crop "$geometry" +repage -strip -colors 256 "PNG8:$out"
echo "screenshot: $out ($geometry)"
