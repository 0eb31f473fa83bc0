#!/usr/bin/env bash
# Sets up what is missing, builds Vorlacue and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vorlacue_install_deps

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLACUE_TESTS=OFF -DVORLACUE_BENCH=OFF
cmake --build build --target vorlacue
exec ./build/app/vorlacue "$@"
