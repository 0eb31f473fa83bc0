#!/usr/bin/env bash
# Copy to Folder against cp -r, pair by pair, the two taking turns: the list's files (about
# 2,000 of 1 MiB each, in the library tree the generator makes, names in mixed scripts)
# copied into an empty folder by `vorlacue --copy-to` and by `cp -r`, then a second copy
# with nothing changed. Prints each pair, the median and the worst ratio of throughput
# (cp's time over ours: 1 is as fast as cp -r), and the second runs' times.
#
#   bench/copy_to_folder_pairs.sh PROGRAM [PAIRS=5] [FILES=2000] [WORK=a folder under /tmp]
#
# The copy syncs its files to the disk before it writes the playlist; a third figure is cp -r
# followed by sync -f, the same promise.
set -euo pipefail
program=$1
pairs=${2:-5}
files=${3:-2000}
work=${4:-$(mktemp -d)}
here=$(cd "$(dirname "$0")" && pwd)
lib=$work/library
list=$work/list.m3u8
if [ ! -s "$list" ]; then
    python3 "$here/data/make_library.py" "$lib" "$files" >/dev/null
    # Each file 1 MiB of bytes that do not compress, as music does not.
    find "$lib" -type f -print0 | while IFS= read -r -d '' f; do
        head -c 1048576 /dev/urandom >"$f"
    done
    { echo "#EXTM3U"; find "$lib" -type f | LC_ALL=C sort; } >"$list"
fi
count=$(($(wc -l <"$list") - 1))
bytes=$(du -sb "$lib" | cut -f1)
echo "files: $count, bytes: $bytes, pairs: $pairs"
now() { date +%s%N; }
ratios=()
synced=()
again=()
for ((i = 1; i <= pairs; i++)); do
    rm -rf "$work/a" "$work/b" "$work/c"
    mkdir "$work/a"
    sync
    t0=$(now)
    "$program" --copy-to "$work/a" "$list" >/dev/null
    t1=$(now)
    cp -r "$lib" "$work/b"
    t2=$(now)
    cp -r "$lib" "$work/c"
    sync -f "$work/c"
    t3=$(now)
    "$program" --copy-to "$work/a" "$list" >/dev/null
    t4=$(now)
    ours=$((t1 - t0))
    cp=$((t2 - t1))
    cpsync=$((t3 - t2))
    ratios+=("$(echo "scale=3; $cp / $ours" | bc)")
    synced+=("$(echo "scale=3; $cpsync / $ours" | bc)")
    again+=("$(echo "scale=3; ($t4 - $t3) / 1000000000" | bc)")
    printf 'pair %d: ours %.2f s, cp -r %.2f s, cp -r + sync %.2f s, second copy %s s\n' "$i" \
        "$(echo "$ours / 1000000000" | bc -l)" "$(echo "$cp / 1000000000" | bc -l)" \
        "$(echo "$cpsync / 1000000000" | bc -l)" "${again[-1]}"
done
stats() {
    sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
        printf "median %.3f, worst %.3f\n", m, v[1] }'
}
echo "throughput against cp -r:        $(printf '%s\n' "${ratios[@]}" | stats)"
echo "throughput against cp -r + sync: $(printf '%s\n' "${synced[@]}" | stats)"
echo "second copy, seconds:            $(printf '%s\n' "${again[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "median %.3f, worst %.3f\n", v[int((NR + 1) / 2)], v[NR] }')"
rm -rf "$work/a" "$work/b" "$work/c"
