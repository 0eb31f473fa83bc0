#!/usr/bin/env bash
# Builds and runs the benchmarks (not part of the tests: they measure, they do not judge).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vorlacue_install_deps
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLACUE_TESTS=OFF
cmake --build build-bench
for b in build-bench/bench/*_bench build-bench/bench/ui/*_bench; do
    [ -x "$b" ] && QT_QPA_PLATFORM=offscreen "$b" "$@"
done
