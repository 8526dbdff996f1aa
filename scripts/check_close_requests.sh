#!/usr/bin/env bash
# Sends the main window's close the way a window manager does (a WM_DELETE_WINDOW client
# message) to the editor on a virtual X display (Xvfb, no window manager), with the
# pointer still, and checks that every close is answered at once, whether or not any
# other event follows it:
#   - 20 fresh launches, each closed once a moment after it is ready: the window closes;
#   - 20 closes after a job: a project whose layout waits to be saved is open, its file is
#     saved with the Save key (a "Saving" job), then the close must bring up the
#     unsaved-changes question (the window dims under it); Escape answers it;
#   - under the GTK platform theme of GNOME desktops (qt6-gtk-platformtheme), with the
#     Open Project dialog (the Open key) up, a SIGTERM must bring the editor's close line
#     within SIGNAL_BOUND_S: a dialog of GTK's own would run GLib's loop, in which the
#     editor's does not turn.
# A close counts as unanswered when nothing happened BOUND_S seconds after it was sent.
# Usage: scripts/check_close_requests.sh [editor executable]
#   (default: the Release editor, built in build/release as scripts/run.sh builds it)
# Exit 0: every close was answered. Installs what is missing first (scripts/setup.sh:
# Xvfb, xdotool, x11-utils, python3-xlib and the GTK platform theme among the rest).
set -euo pipefail
cd "$(dirname "$0")/.."

BOUND_S=${PELLISAR_CLOSE_BOUND_S:-2}
SIGNAL_BOUND_S=1
LAUNCHES=20
ROUNDS=20

# shellcheck source=scripts/xvfb_tools.sh
source scripts/xvfb_tools.sh
if [ $# -ge 1 ]; then
  bash scripts/setup.sh
  editor_bin=$1
else
  build_release_editor
  editor_bin=build/release/editor/pellisar
fi
[ -x "$editor_bin" ] || { echo "no editor at $editor_bin" >&2; exit 2; }
# Debian's interpreter, which python3-xlib is installed for.
python=/usr/bin/python3
[ -x "$python" ] || python=python3

work=$(mktemp -d /tmp/pellisar_close.XXXXXX)
start_xvfb_session 1600x1000 "$work/xvfb.log" "$work"

# x <command> ...: the window-system side, in one small program.
#   window TIMEOUT_S          waits for the main window to be mapped
#   titled TITLE TIMEOUT_S    waits for a mapped top-level window named TITLE
#   closes PID BOUND_S        sends the close; 0 when the window went or the process ended
#   asks BOUND_S              sends the close; 0 when the window dimmed under a question
#   undimmed REF TIMEOUT_S    0 once the window is as bright as REF again
#   shade                     the window's mean brightness
cat > "$work/x.py" <<'PY'
import sys, time
from Xlib import X, display, error, protocol

d = display.Display()
NET_WM_NAME = d.intern_atom("_NET_WM_NAME")
UTF8 = d.intern_atom("UTF8_STRING")

def name_of(w):
    prop = w.get_full_property(NET_WM_NAME, UTF8)
    if prop:
        return prop.value.decode("utf-8", "replace")
    name = w.get_wm_name()
    return name.decode("latin-1") if isinstance(name, bytes) else (name or "")

def main_window():
    # The largest mapped top-level window named so (Qt keeps small helper windows too).
    best, area = None, 0
    for w in d.screen().root.query_tree().children:
        try:
            if w.get_attributes().map_state != X.IsViewable or "Pellisar" not in name_of(w):
                continue
            g = w.get_geometry()
            if g.width * g.height > area:
                best, area = w, g.width * g.height
        except error.XError:
            pass
    return best

def shade(w):
    g = w.get_geometry()
    data = w.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF).data
    step = 4 * 61
    total = sum(data[i] + data[i + 1] + data[i + 2] for i in range(0, len(data) - 3, step))
    return total / (3 * len(range(0, len(data) - 3, step)))

def send_close(w):
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=w, client_type=protocols,
                                         data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    w.send_event(event, event_mask=X.NoEventMask)
    d.flush()

def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False

def until(done, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if done():
            return True
        time.sleep(0.02)
    return done()

def viewable(w):
    try:
        return w.get_attributes().map_state == X.IsViewable
    except error.XError:
        return False

def titled(title):
    for w in d.screen().root.query_tree().children:
        try:
            if w.get_attributes().map_state == X.IsViewable and name_of(w) == title:
                return True
        except error.XError:
            pass
    return False

command, args = sys.argv[1], sys.argv[2:]
if command == "window":
    sys.exit(0 if until(lambda: main_window() is not None, float(args[0])) else 1)
if command == "titled":
    sys.exit(0 if until(lambda: titled(args[0]), float(args[1])) else 1)
w = main_window()
if w is None:
    print("no main window")
    sys.exit(1)
if command == "shade":
    print(f"{shade(w):.1f}")
elif command == "closes":
    pid, bound = int(args[0]), float(args[1])
    sent = time.monotonic()
    send_close(w)
    ok = until(lambda: not alive(pid) or not viewable(w), bound)
    print(f"{time.monotonic() - sent:.2f}")
    sys.exit(0 if ok else 1)
elif command == "asks":
    bound = float(args[0])
    before = shade(w)
    sent = time.monotonic()
    send_close(w)
    ok = until(lambda: shade(w) < 0.8 * before, bound)
    print(f"{time.monotonic() - sent:.2f}")
    sys.exit(0 if ok else 1)
elif command == "undimmed":
    ref, seconds = float(args[0]), float(args[1])
    sys.exit(0 if until(lambda: shade(w) > 0.95 * ref, seconds) else 1)
PY
x() { "$python" "$work/x.py" "$@"; }

failures=0
# The pointer rests outside the editor's window (1200 by 700 at the top left) for the
# fresh launches, and never moves while a close waits for its answer.
xdotool mousemove 1500 950

# start_editor <home> [VARIABLE=value...]: starts the editor with that home folder (and
# those variables) and waits until it is ready.
start_editor() {
  local home=$1
  shift
  env HOME="$home" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy DBUS_SESSION_BUS_ADDRESS="unix:path=$home/no-bus" "$@" \
    "$editor_bin" > "$home/editor.out" 2>&1 &
  editor=$!
  log="$home/Documents/Talvenmark - Pellisar/Talvenmark - Pellisar.log"
  x window 60 || { echo "FAIL the editor's window did not open"; cat "$home/editor.out"; exit 1; }
  for _ in $(seq 600); do
    grep -q "Pellisar ready" "$log" 2> /dev/null && return 0
    sleep 0.05
  done
  echo "FAIL the editor did not get ready"
  exit 1
}

# sanitizer_report <home>: a sanitised editor's report is a failure too.
sanitizer_report() {
  if grep -qE "ERROR: [A-Za-z]+Sanitizer|runtime error:" "$1/editor.out"; then
    echo "FAIL a sanitizer reported:"
    cat "$1/editor.out"
    failures=$((failures + 1))
  fi
}

# stop_editor <home>: ends the editor started last, if it still runs, and takes in its
# sanitizer report.
stop_editor() {
  kill -9 "$editor" 2> /dev/null || true
  wait "$editor" 2> /dev/null || true
  editor=
  sanitizer_report "$1"
}

echo "$LAUNCHES fresh launches, one close each"
for i in $(seq "$LAUNCHES"); do
  home="$work/home$i"
  mkdir -p "$home"
  start_editor "$home"
  sleep "0.$(((i % 5) * 25))"  # idle for 0 to 1 s
  if took=$(x closes "$editor" "$BOUND_S"); then
    echo "ok   launch $i: closed after ${took}s"
  else
    echo "FAIL launch $i: the close had no answer within ${BOUND_S}s"
    failures=$((failures + 1))
  fi
  for _ in $(seq 300); do kill -0 "$editor" 2> /dev/null || break; sleep 0.05; done
  stop_editor "$home"
done

echo "$ROUNDS closes after a job"
home="$work/home_jobs"
mkdir -p "$home/Samples"
sox -n -r 48000 -c 2 -b 24 "$home/Samples/take.wav" synth 20 sine 440 vol 0.5
# The entry that does not read is skipped and leaves the layout changed, so closing asks.
cat > "$home/Samples/session.kzwave" << EOF
{"patch_type": "kzwave", "nodes": [{"path": "$home/Samples/take.wav", "pos": [9800, 9800]}, 5]}
EOF
start_editor "$home"
xdotool mousemove 900 600 click 1
sleep 0.3
xdotool key ctrl+o
sleep 1.5
xdotool type --delay 5 "$home/Samples/session.kzwave"
xdotool key Return
for _ in $(seq 600); do grep -q "take.wav: overview ready" "$log" 2> /dev/null && break; sleep 0.05; done
grep -q "take.wav: overview ready" "$log" || { echo "FAIL the project did not open"; cat "$log"; exit 1; }
# The closed dialog took the keyboard focus with it: a click on the empty canvas gives it
# back. The pointer stays there from now on.
xdotool click 1
sleep 0.5
for i in $(seq "$ROUNDS"); do
  saved=$(grep -c "Saved take.wav" "$log" || true)
  xdotool key ctrl+s
  for _ in $(seq 600); do [ "$(grep -c "Saved take.wav" "$log" || true)" -gt "$saved" ] && break; sleep 0.02; done
  if [ "$(grep -c "Saved take.wav" "$log" || true)" -le "$saved" ]; then
    echo "FAIL round $i: the Save key started no save"
    failures=$((failures + 1))
    break
  fi
  bright=$(x shade)
  if took=$(x asks "$BOUND_S"); then
    echo "ok   round $i: asked after ${took}s"
  else
    echo "FAIL round $i: the close had no answer within ${BOUND_S}s"
    failures=$((failures + 1))
  fi
  xdotool key Escape
  x undimmed "$bright" 10 || { echo "FAIL round $i: Escape left the question up"; failures=$((failures + 1)); break; }
done
if grep -q "Not closing while" "$log"; then
  echo "FAIL a close arrived while a job ran"
  failures=$((failures + 1))
fi
stop_editor "$home"

echo "the Open Project dialog (the Open key) up under the GTK platform theme, then SIGTERM"
home="$work/home_gtk"
mkdir -p "$home"
start_editor "$home" QT_QPA_PLATFORMTHEME=gtk3
xdotool mousemove 900 600 click 1
sleep 0.3
xdotool key ctrl+o
if ! x titled "Open Project" 30; then
  echo "FAIL the Open Project dialog did not come up"
  failures=$((failures + 1))
else
  sent=$(date +%s%N)
  kill -TERM "$editor"
  answered=
  for _ in $(seq $((SIGNAL_BOUND_S * 50))); do
    if grep -q "SIGTERM received: closing Pellisar." "$log" 2> /dev/null; then answered=1; break; fi
    sleep 0.02
  done
  took_ms=$((($(date +%s%N) - sent) / 1000000))
  if [ -n "$answered" ]; then
    echo "ok   SIGTERM with the Open Project dialog up: the close line after ${took_ms} ms"
  else
    echo "FAIL SIGTERM with the Open Project dialog up: no close line within ${SIGNAL_BOUND_S}s"
    failures=$((failures + 1))
  fi
fi
stop_editor "$home"

echo "$failures unanswered or failed"
[ "$failures" = 0 ]
