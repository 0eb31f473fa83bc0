#!/usr/bin/env bash
# Sets up what is missing, then builds and runs every test twice: the optimised build as it
# ships, with warnings as errors, and a checked build (Qt's asserts and the standard
# library's checks) under AddressSanitizer and UndefinedBehaviorSanitizer. A mistake of the
# program's own, such as a dialog naming a control its template lacks, stops the checked
# build; the shipped one reports it and carries on, so the tests see both. Also checks that
# the code is formatted, and builds the Debian package and checks it.
#
# In CI (CI=true) a skipped test fails the run: every test must run there. Run as root, the
# tests that need an ordinary user run their children as one of the test users this script
# makes. With CI=true it also runs the README's commands, this one among them, in a fresh
# Debian root (scripts/fresh_root.sh). Each step's time is printed at the end, the steps of
# the run in the fresh root below their own.
#
# VORLACUE_FRESH_ROOT_RUN=inner, set by scripts/fresh_root.sh alone, marks the run inside
# the fresh root: it does everything but the fresh-root step (it is one) and installs nothing
# that only that step needs. VORLACUE_STEP_TIMES=FILE writes the step times to FILE as well,
# a "NAME<TAB>SECONDS" line each.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/test_users.sh
source scripts/test_lib.sh
inner=false
if [ "${VORLACUE_FRESH_ROOT_RUN:-}" = inner ]; then
    inner=true
fi
ci_lists=()
if [ "${CI:-}" = true ] && [ "$inner" = false ]; then
    ci_lists=(ci)
fi

# Steps and their times: "step NAME" ends the step before and starts the next. A step whose
# tests fail lets the others run, so one run shows every failure; the run fails at the end.
failed=()
step_names=()
step_times=()
step_started=$SECONDS
step() {
    local now=$SECONDS
    if [ ${#step_names[@]} -gt 0 ]; then
        step_times+=($((now - step_started)))
    fi
    step_started=$now
    if [ "$1" = end ]; then
        echo "== times"
        local i total=0 line
        for i in "${!step_names[@]}"; do
            printf '%-72s %5d s\n' "${step_names[$i]}" "${step_times[$i]}"
            total=$((total + step_times[i]))
            if [ "${step_names[$i]}" = "$fresh_root_step" ] && [ -s "$fresh_root_times" ]; then
                while IFS= read -r line; do
                    printf '    %-68s %5d s\n' "${line%%$'\t'*}" "${line##*$'\t'}"
                done <"$fresh_root_times"
            fi
        done
        printf '%-72s %5d s\n' "total" "$total"
        if [ -n "${VORLACUE_STEP_TIMES:-}" ]; then
            for i in "${!step_names[@]}"; do
                printf '%s\t%s\n' "${step_names[$i]}" "${step_times[$i]}"
            done >"$VORLACUE_STEP_TIMES"
        fi
        return
    fi
    step_names+=("$1")
    echo "== $1"
}

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

# The build trees, where the test users can reach them.
builds=$(vorlacue_builds_dir)

# Runs ctest on a build tree and fails when a test fails or did not run: ctest marks the
# tests that GoogleTest skipped as "Skipped".
run_tests() {
    local tree=$1
    shift
    local log=$tree/ctest.log
    local status=0
    # A test that hangs past its time is run once more, and fails only if it hangs again: a
    # child forked without exec can, rarely, stay stuck in the sanitizer's allocator of this
    # compiler, which takes no lock around fork. Every other failure counts the first time.
    "$@" ctest --test-dir "$tree" --output-on-failure -j "$jobs" --repeat after-timeout:2 \
        2>&1 | tee "$log" ||
        status=$?
    local skipped
    skipped=$(vorlacue_skipped_tests "$tree" "$log")
    if [ -n "$skipped" ]; then
        if [ "${CI:-}" = true ]; then
            echo "These tests did not run, and in CI every test must:" >&2
            echo "$skipped" >&2
            [ "$status" -ne 0 ] || status=1
        else
            echo "These tests did not run here:" >&2
            echo "$skipped" >&2
        fi
    fi
    return "$status"
}

step "set-up: the packages the tests need, and the test users"
vorlacue_install_deps test "${ci_lists[@]}"
vorlacue_make_test_users

step "format"
mapfile -t sources < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
clang-format --dry-run -Werror "${sources[@]}"

step "optimised build and its tests"
cmake -S . -B "$builds/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVORLACUE_WERROR=ON -DVORLACUE_ASSERTIONS=OFF
cmake --build "$builds/build-test" -j "$jobs"
run_tests "$builds/build-test" || failed+=("the optimised build's tests")

step "Debian package and its check"
rm -rf "$builds/build-test/package"
(cd "$builds/build-test" && cpack -G DEB)
bash tests/package/check_package.sh "$builds"/build-test/package/vorlacue_*.deb ||
    failed+=("the package check")

step "AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
cmake -S . -B "$builds/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVORLACUE_WERROR=ON -DVORLACUE_ASSERTIONS=ON -DVORLACUE_SANITIZE=ON -DVORLACUE_BENCH=OFF
cmake --build "$builds/build-asan" -j "$jobs"
run_tests "$builds/build-asan" env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1 || failed+=("the sanitized build's tests")

step "fuzz smoke runs"
scripts/fuzz.sh --smoke || failed+=("the fuzz smoke runs")

step "cross builds for arm64 and s390x, run under qemu-user"
scripts/cross_test.sh || failed+=("the cross builds' tests")

fresh_root_step="fresh Debian root: run.sh --build-only, then this script"
fresh_root_times=$builds/fresh-root-times
if [ "${CI:-}" = true ] && [ "$inner" = false ]; then
    step "$fresh_root_step"
    rm -f "$fresh_root_times"
    VORLACUE_FRESH_ROOT_TIMES=$fresh_root_times scripts/fresh_root.sh ||
        failed+=("the fresh Debian root")
fi
step end
if [ ${#failed[@]} -gt 0 ]; then
    printf 'Failed: %s\n' "${failed[@]}" >&2
    exit 1
fi
