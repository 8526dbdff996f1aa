# Sourced by the scripts that drive the editor on a virtual X display (scripts/setup.sh
# installs Xvfb, xdotool, x11-utils and python3-xlib with the rest).
# build_release_editor [package...]: installs what is missing, the packages given too,
# and builds the editor in build/release as scripts/run.sh does.
# prepare_editor_on_xvfb: that, with ImageMagick for the screenshots.
# start_xvfb_session SIZE LOG [FOLDER]: starts Xvfb on a free display of SIZE (WxH),
# its output into LOG, exports DISPLAY once the server answers; when the script exits,
# the editor whose pid the script keeps in `editor` (if any) and the server are killed
# and FOLDER is removed.
build_release_editor() {
  bash scripts/setup.sh "$@"
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DPELLISAR_BUILD_TESTS=OFF -DPELLISAR_BUILD_BENCH=OFF -DPELLISAR_BUILD_FUZZ=OFF > /dev/null
  cmake --build build/release --target pellisar -j "$(nproc)" > /dev/null
}

prepare_editor_on_xvfb() {
  build_release_editor imagemagick
}

start_xvfb_session() {
  local size=$1 log=$2 number=$((90 + RANDOM % 60))
  xvfb_session_folder=${3:-}
  # A display another server holds has its lock file; take the next free one.
  while [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
  Xvfb ":$number" -screen 0 "${size}x24" -nolisten tcp > "$log" 2>&1 &
  xvfb_session_pid=$!
  editor=
  trap stop_xvfb_session EXIT
  export DISPLAY=:$number
  for _ in $(seq 50); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done
}

stop_xvfb_session() {
  if [ -n "${editor:-}" ]; then kill -9 "$editor" 2> /dev/null || true; fi
  kill "$xvfb_session_pid" 2> /dev/null || true
  if [ -n "$xvfb_session_folder" ]; then rm -rf "$xvfb_session_folder"; fi
}
