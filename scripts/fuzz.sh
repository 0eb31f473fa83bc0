#!/usr/bin/env bash
# Builds the fuzz targets with Clang's libFuzzer under ASan and UBSan (in build-fuzz) and runs
# them from the seed corpus in tests/fuzz/corpus with the ASX dictionary.
#
#   scripts/fuzz.sh --smoke [SECONDS]   each target for SECONDS (default 20), all at once
#   scripts/fuzz.sh --long [SECONDS]    each target for SECONDS (default 600), one core each,
#                                       with a report of executions, slowest input and memory
#   scripts/fuzz.sh --build             only build
#
# Any input slower than a second or needing more than 512 MB counts as a failure, like a
# crash. A failing input is copied to tests/fuzz/regressions/TARGET/, where the ordinary tests
# pick it up: commit it with the fix.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:---smoke}
case "$mode" in
--smoke) seconds=${2:-20} ;;
--long) seconds=${2:-600} ;;
--build) seconds=0 ;;
*)
    echo "usage: $0 --smoke|--long|--build [SECONDS]" >&2
    exit 2
    ;;
esac

targets=(reader codec writer entry natural_order)
build=build-fuzz

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DVORLACUE_FUZZ=ON -DVORLACUE_GUI=OFF \
    -DVORLACUE_TESTS=OFF -DVORLACUE_BENCH=OFF -DVORLACUE_ASSERTIONS=ON -DVORLACUE_WERROR=ON \
    >/dev/null
# Quiet when it builds; a failed build shows what the compiler said.
if ! cmake --build "$build" -j "$(nproc)" >"$build/build.log" 2>&1; then
    grep -E -A3 'error|Error' "$build/build.log" >&2 || cat "$build/build.log" >&2
    exit 1
fi
[ "$mode" = --build ] && exit 0

out=$build/runs/${mode#--}
rm -rf "$out"
mkdir -p "$out"

# One target: a fresh working corpus seeded from the repository's, so that the run adds its
# finds there and leaves the repository alone.
run() {
    local t=$1
    mkdir -p "$out/$t/corpus" "$out/$t/artifacts"
    local flags=(-max_total_time="$seconds" -timeout=1 -rss_limit_mb=512 -print_final_stats=1
        -dict=tests/fuzz/asx.dict -artifact_prefix="$out/$t/artifacts/")
    if [ "$mode" = --long ]; then
        flags+=(-report_slow_units=1 -print_pcs=0)
    fi
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "$build/tests/fuzz/fuzz_$t" "${flags[@]}" "$out/$t/corpus" "tests/fuzz/corpus/$t" \
        >"$out/$t/log" 2>&1
}

pids=()
for t in "${targets[@]}"; do
    run "$t" &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    if wait "${pids[$i]}"; then
        status=ok
    else
        status=FAILED
        failed=1
    fi
    log=$out/$t/log
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -1)
    slow=$(sed -n 's/.*Slowest unit: \([0-9]*\) s.*/\1/p' "$log" | sort -n | tail -1)
    printf '%-13s %-6s executions %-10s peak %s MB%s\n' "$t" "$status" "${runs:-?}" "${rss:-?}" \
        "${slow:+, slowest unit ${slow} s}"
    if [ "$status" = FAILED ]; then
        tail -40 "$log" >&2
        mkdir -p "tests/fuzz/regressions/$t"
        for a in "$out/$t/artifacts"/*; do
            [ -f "$a" ] || continue
            cp "$a" "tests/fuzz/regressions/$t/"
            echo "kept $a as tests/fuzz/regressions/$t/$(basename "$a")" >&2
        done
    fi
done

if [ "$mode" = --long ]; then
    # The slowest input of what each run found, timed one by one.
    for t in "${targets[@]}"; do
        slowest=$(find "$out/$t/corpus" "tests/fuzz/corpus/$t" -type f -print0 |
            xargs -0 -n 500 "$build/tests/fuzz/fuzz_$t" 2>&1 |
            sed -n 's/^Executed .* in \([0-9]*\) ms$/\1/p' | sort -n | tail -1)
        echo "$t: $(find "$out/$t/corpus" -type f | wc -l) inputs found, slowest ${slowest:-?} ms"
    done
fi
exit "$failed"
