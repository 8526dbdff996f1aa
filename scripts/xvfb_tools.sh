# Sourced by the scripts that drive the editor on a virtual X display.
# install_xvfb_tools [package...]: installs Xvfb, xdotool and x11-utils, and the packages
# given, when missing (as root).
# build_release_editor: builds the editor in build/release as scripts/run.sh does.
# prepare_editor_on_xvfb: both, with ImageMagick for the screenshots.
# start_xvfb_session SIZE LOG [FOLDER]: starts Xvfb on a free display of SIZE (WxH),
# its output into LOG, exports DISPLAY once the server answers; when the script exits,
# the editor whose pid the script keeps in `editor` (if any) and the server are killed
# and FOLDER is removed.
install_xvfb_tools() {
  local tools=(xvfb xdotool x11-utils "$@")
  local missing=()
  local p
  for p in "${tools[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    [ "$(id -u)" -eq 0 ] || { echo "missing packages: ${missing[*]}" >&2; exit 2; }
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}" > /dev/null
  fi
}

build_release_editor() {
  bash scripts/setup.sh
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DPELLISAR_BUILD_TESTS=OFF -DPELLISAR_BUILD_BENCH=OFF -DPELLISAR_BUILD_FUZZ=OFF > /dev/null
  cmake --build build/release --target pellisar -j "$(nproc)" > /dev/null
}

prepare_editor_on_xvfb() {
  install_xvfb_tools imagemagick
  build_release_editor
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
