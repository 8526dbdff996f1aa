# Sourced by the scripts that drive the editor on a virtual X display.
# install_xvfb_tools [package...]: installs Xvfb, xdotool and x11-utils, and the packages
# given, when missing (as root).
# build_release_editor: builds the editor in build/release as scripts/run.sh does.
# prepare_editor_on_xvfb: both, with ImageMagick for the screenshots.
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
