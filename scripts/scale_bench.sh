#!/usr/bin/env bash
# Every command of the window at 100,000 and at 1,000,000 entries, side by side, with the
# program's peak memory: a benchmark that reports, not a test.
# Usage: scripts/scale_bench.sh [DATA_DIR] [ROUNDS]   (DATA_DIR default build-bench/data)
# The data comes from scripts/bench_data.sh, plus a library tree of 1,000,000 files, made
# once in DATA_DIR/library-1000000 (or where VORLACUE_LIBRARY_1M says).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vorlacue_install_deps
data=${1:-build-bench/data}
rounds=${2:-5}
scripts/bench_data.sh "$data" >/dev/null
library1m=${VORLACUE_LIBRARY_1M:-$data/library-1000000}
[ -d "$library1m" ] || python3 bench/data/make_library.py "$library1m" 1000000
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLACUE_TESTS=OFF >/dev/null
cmake --build build-bench --target scale_bench >/dev/null
QT_QPA_PLATFORM=offscreen build-bench/bench/ui/scale_bench \
    "$data/mixed-shuffled-100000.asx" "$data/mixed-shuffled-1000000.asx" \
    "$data/library/" "$library1m/" "$rounds"
