#!/usr/bin/env bash
# Installs what is missing, builds the editor (only what the application needs: no
# tests, no benchmarks) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPELLISAR_BUILD_TESTS=OFF -DPELLISAR_BUILD_BENCH=OFF -DPELLISAR_BUILD_FUZZ=OFF
cmake --build build/release --target pellisar -j "$(nproc)"

exec build/release/editor/pellisar "$@"
