#!/usr/bin/env bash
# Sets up what building and running need, builds Vorlacue and starts it, with the arguments
# given (a playlist to open, for one).
#
#   scripts/run.sh [ARGUMENT]...   build, then start the program
#   scripts/run.sh --build-only    build, and stop there (for machines without a display)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vorlacue_install_deps run

start=1
if [ "${1:-}" = --build-only ]; then
    start=0
    shift
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLACUE_TESTS=OFF -DVORLACUE_BENCH=OFF
cmake --build build
if [ "$start" = 1 ]; then
    exec ./build/app/vorlacue "$@"
fi
echo "Built build/app/vorlacue"
