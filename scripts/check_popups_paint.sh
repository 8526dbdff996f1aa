#!/usr/bin/env bash
# Starts the editor on a virtual X display (Xvfb, no window manager), opens the windows
# that show above it (the main menu, the canvas menu, the Open Audio File and Open
# Project dialogs and a combo-box list), takes a screenshot of each and checks that each
# window was painted: a window the editor never painted shows as a black rectangle.
# Usage: scripts/check_popups_paint.sh [screenshot folder]   (exit 0: every window painted)
# Installs Xvfb, xdotool, x11-utils and ImageMagick when missing and run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

shots=${1:-$(mktemp -d /tmp/pellisar_popups.XXXXXX)}
mkdir -p "$shots"
shots=$(cd "$shots" && pwd)

# shellcheck source=scripts/xvfb_tools.sh
source scripts/xvfb_tools.sh
prepare_editor_on_xvfb

home=$(mktemp -d /tmp/pellisar_popups_home.XXXXXX)
start_xvfb_session 1600x1000 "$shots/xvfb.log" "$home"

sox -n -r 48000 -c 2 -b 24 "$home/tone.wav" synth 4 sine 440 vol 0.5
HOME=$home SDL_AUDIODRIVER=dummy build/release/editor/pellisar > "$shots/editor.log" 2>&1 &
editor=$!
xdotool search --sync --name "Pellisar" > /dev/null
sleep 2

failures=0
# The mapped top-level windows, one id a line.
mapped_windows() {
  xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p' | while read -r id; do
    if xwininfo -id "$id" 2> /dev/null | grep -q "Map State: IsViewable"; then echo "$id"; fi
  done
}
# check <name>: the windows mapped since `before` must each hold something but black.
check() {
  local name=$1 id geometry found=0 shot="$shots/$1.png"
  sleep 1.5  # the editor is idle in the window's own event loop by then
  import -window root "$shot"
  for id in $(comm -13 <(echo "$before" | sort) <(mapped_windows | sort)); do
    geometry=$(xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
      /Width:/{w=$2} /Height:/{h=$2} END{print w "x" h "+" x "+" y}')
    [ "${geometry%%x*}" -gt 8 ] || continue  # Qt's own 1x1 helper windows
    found=1
    local brightest
    brightest=$(convert "$shot" -crop "$geometry" +repage -colorspace Gray -format '%[fx:maxima]' info:)
    if awk "BEGIN{exit !($brightest < 0.05)}"; then
      echo "FAIL $name: window $id ($geometry) is black"
      failures=$((failures + 1))
    else
      echo "ok   $name: window $id ($geometry) painted"
    fi
  done
  if [ "$found" = 0 ]; then
    echo "FAIL $name: no window opened"
    failures=$((failures + 1))
  fi
}

# The main menu: the first button of the toolbar, at the window's top left.
before=$(mapped_windows)
xdotool mousemove 28 28 click 1
check main_menu
xdotool key Escape; sleep 0.5

# The canvas menu, on the empty canvas; its second row opens the Open Audio File dialog.
before=$(mapped_windows)
xdotool mousemove 200 550 click 3
check canvas_menu
before=$(mapped_windows)
xdotool key Down Down Return
check open_audio_dialog
# The dialog's file-type list: the combo box after the file name field.
before=$(mapped_windows)
xdotool key Tab F4
check combo_box_list
xdotool key Escape shift+Tab; sleep 0.3  # the list closed, back to the file name
xdotool type --delay 10 "$home/tone.wav"
xdotool key Return; sleep 2

# Open Project by its key, once a click on the empty canvas gave the window the focus back.
xdotool mousemove 900 200 click 1; sleep 0.3
before=$(mapped_windows)
xdotool key ctrl+o
check open_project_dialog
xdotool key Escape; sleep 0.3

grep -q "Loaded tone.wav" "$home/Documents/Talvenmark - Pellisar/Talvenmark - Pellisar.log" ||
  { echo "FAIL the file chosen in the Open Audio File dialog did not open"; failures=$((failures + 1)); }
echo "screenshots in $shots"
[ "$failures" = 0 ]
