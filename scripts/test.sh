#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (warnings as errors), fuzzes the readers of outside files
# (WAV, the chunk report and NKS tags, projects, presets) and the round trip of what the
# WAV reader opens through a save and a tag write, for a bounded time shared between
# them, runs every test with ctest, then closes the sanitised editor through a
# virtual X display the way a window manager does.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
fuzz_seconds=${PELLISAR_FUZZ_SECONDS:-60}

# -O1 with light debug info: sanitizer reports keep their line numbers, and the whole
# build stays affordable on a two-core machine.
test_flags="-O1 -g1"
# The benchmarks are timed in release builds (bench/run_bench.sh), never here: leaving
# them out keeps the whole run within half an hour on a two-core machine.
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$test_flags" \
  -DPELLISAR_WERROR=ON -DPELLISAR_SANITIZE=ON -DPELLISAR_BUILD_BENCH=OFF
cmake --build build/test -j "$jobs"

if [ "$fuzz_seconds" -gt 0 ]; then
  # The bench driver is built here too: this is the one build with clang, and whoever
  # times the processes may build the driver with either compiler. The shell is
  # configured because the project file's reader needs Qt Core; only the fuzz targets,
  # the small libraries they link and the driver are built.
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$test_flags" -DPELLISAR_WERROR=ON -DPELLISAR_SANITIZE=ON \
    -DPELLISAR_BUILD_FUZZ=ON -DPELLISAR_BUILD_SHELL=ON -DPELLISAR_BUILD_TESTS=OFF \
    -DPELLISAR_BUILD_BENCH=ON
  fuzz_targets=$(basename -s .cpp fuzz/fuzz_*.cpp)
  # shellcheck disable=SC2086  # one target per word
  cmake --build build/fuzz -j "$jobs" --target $fuzz_targets pellisar_bench_driver
  # One budget for all the targets, split evenly: more readers fuzzed never make the run
  # longer, and each target keeps its own seeds and its own crash report.
  # shellcheck disable=SC2086
  target_count=$(set -- $fuzz_targets; echo $#)
  target_seconds=$(( fuzz_seconds / target_count ))
  [ "$target_seconds" -ge 1 ] || target_seconds=1
  for name in $fuzz_targets; do
    target="build/fuzz/fuzz/$name"
    corpus=$(mktemp -d)
    seeds="fuzz/corpus/${name#fuzz_}"
    echo "Fuzzing $name for ${target_seconds}s"
    log=$(mktemp)
    if ! "$target" -max_total_time="$target_seconds" -timeout=10 -rss_limit_mb=2048 \
      "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) > "$log" 2>&1; then
      tail -n 60 "$log"
      echo "$name found a failing input"
      exit 1
    fi
    tail -n 2 "$log"
    rm -rf "$corpus" "$log"
  done
fi

export QT_QPA_PLATFORM=offscreen
ctest --test-dir build/test --output-on-failure -j "$jobs"

# Every close the window system sends is answered at once, also when no other event
# follows it: the sanitised editor on Xvfb, about 40 s on two cores.
bash scripts/check_close_requests.sh build/test/editor/pellisar

# The audio engine's and the bridges' suites once more under ThreadSanitizer (its own
# test executable, built from those suites and the libraries they need; TSan cannot
# share a build with ASan), with the checks of the suppressions, which run under the file
# named here. Warnings are not
# errors here: GCC 12's thread instrumentation upsets its value-range analysis into
# false maybe-uninitialized and format-truncation reports, and the build above already
# holds the same code to -Werror.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$test_flags" \
  -DPELLISAR_WERROR=OFF -DPELLISAR_TSAN=ON -DPELLISAR_BUILD_BENCH=OFF
cmake --build build/tsan -j "$jobs" --target editor_tsan_tests
HOME=$(mktemp -d) TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/editor/tsan.supp" \
  build/tsan/tests/editor_tsan_tests
# The save's writer and pipeline under ThreadSanitizer too: the encode workers, the step
# pipeline and the writer's two device threads hand buffers to each other. Their own
# executable holds only the files these suites live in. The filter matches whole test names,
# so the parameterised suites (prefix/Suite.Case) are named with their prefix.
cmake --build build/tsan -j "$jobs" --target core_tsan_tests
HOME=$(mktemp -d) PELLISAR_SOURCE_DIR=$PWD TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  build/tsan/tests/core_tsan_tests --gtest_filter='AtomicFile*:SavePipeline*:SaveCopy*:WavWriter*:ParallelEncode*:ForEachIndexInParallel*:Temporaries/AtomicFileCases.*:Cases/SaveCopy.*'
