#!/usr/bin/env bash
# Installs what is missing, builds the editor and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELLISAR_BUILD_TESTS=OFF
cmake --build build/release -j "$(nproc)"

app=build/release/editor/pellisar
if [ -x "$app" ]; then
  exec "$app" "$@"
fi
echo "Built the audio model, the services and the benchmark driver. The application window"
echo "does not exist yet, so there is nothing to start."
