#!/usr/bin/env bash
# Makes the benchmark data once, with the generators in bench/data: playlists and a library
# tree shaped like real ones. Usage: scripts/bench_data.sh [DIR]   (default build-bench/data)
# Prints the folder. Files already there are kept: the generators are deterministic.
set -euo pipefail
cd "$(dirname "$0")/.."
gen=bench/data
out=${1:-build-bench/data}
mkdir -p "$out"
for n in 25000 50000 100000 200000 1000000; do
    for script in mixed ascii legacy; do
        for order in shuffled album; do
            f="$out/$script-$order-$n.asx"
            # The large sizes are only needed in the scripts and orders the goals name.
            if [ "$n" = 1000000 ] && { [ "$script" != mixed ] || [ "$order" != shuffled ]; }; then
                continue
            fi
            [ -s "$f" ] || python3 "$gen/make_playlist.py" "$f" "$n" --order "$order" --script "$script"
        done
    done
done
[ -d "$out/library" ] || python3 "$gen/make_library.py" "$out/library" 100000
echo "$out"
