#!/usr/bin/env bash
# Builds and runs the benchmarks (not part of the tests: they measure, they do not judge),
# each with the arguments its usage asks for, on the data scripts/bench_data.sh makes.
# Usage: scripts/bench.sh [NAME...]   (default: all; NAME as write_bench, ui_bench, ...)
# The data folder is $VORLACUE_BENCH_DATA, else build-bench/data.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vorlacue_install_deps
data=${VORLACUE_BENCH_DATA:-build-bench/data}
scripts/bench_data.sh "$data" >/dev/null
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLACUE_TESTS=OFF
cmake --build build-bench
b=build-bench/bench
declare -A run=(
    [write_bench]="$b/write_bench $data"
    [playlist_bench]="$b/playlist_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true"
    [store_bench]="$b/store_bench $data"
    [load_once]="$b/load_once --split $data/mixed-shuffled-100000.asx"
    [load_pairs]="$b/load_pairs $data/mixed-shuffled-100000.asx"
    [reader_pairs]="$b/reader_pairs $data"
    [ui_bench]="$b/ui/ui_bench $data"
    [undo_bench]="$b/ui/undo_bench $data"
    [file_bench]="$b/ui/file_bench $data"
    [import_bench]="$b/ui/import_bench $data"
    [edit_bench]="$b/ui/edit_bench $data"
    [formats_bench]="$b/ui/formats_bench $data"
)
order=(write_bench playlist_bench store_bench load_once load_pairs reader_pairs ui_bench undo_bench file_bench import_bench edit_bench
    formats_bench)
[ $# -gt 0 ] && order=("$@")
for name in "${order[@]}"; do
    [ -n "${run[$name]:-}" ] || { echo "bench.sh: no benchmark $name (scale_bench: scripts/scale_bench.sh)"; exit 2; }
    echo "== $name"
    # shellcheck disable=SC2086 # each command line is split into its words on purpose
    VORLACUE_BENCH_DATA="$data" QT_QPA_PLATFORM=offscreen ${run[$name]}
done
