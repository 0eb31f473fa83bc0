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
# makes. With CI=true it also tries the README's first command and the package in a fresh
# Debian root (scripts/fresh_root.sh). Each step's time is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/test_users.sh
ci_lists=()
if [ "${CI:-}" = true ]; then
    ci_lists=(ci)
fi
vorlacue_install_deps test "${ci_lists[@]}"
vorlacue_make_test_users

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
        local i total=0
        for i in "${!step_names[@]}"; do
            printf '%-64s %5d s\n' "${step_names[$i]}" "${step_times[$i]}"
            total=$((total + step_times[i]))
        done
        printf '%-64s %5d s\n' "total" "$total"
        return
    fi
    step_names+=("$1")
    echo "== $1"
}

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

# The build trees, where the test users can reach them: the tests run their programs as those
# users, and a checkout under a private home (root's is 0700) is out of their reach.
builds=.
if [ "$(id -u)" -eq 0 ] && ! setpriv --reuid=nobody --regid=nogroup --clear-groups \
    test -x "$PWD/scripts/test.sh" 2>/dev/null; then
    builds=/var/tmp/vorlacue-builds/$(echo "$PWD" | sha256sum | cut -c1-16)
    mkdir -p "$builds"
    chmod 755 /var/tmp/vorlacue-builds "$builds"
    echo "The checkout is out of other users' reach: building in $builds"
fi

# Each test of a ctest run that did not run, with why: the message it skipped with
# (GTEST_SKIP's, from ctest's log of the tests' output), one test a line.
skipped_tests() {
    local tree=$1 log=$2 names
    names=$(grep -E '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$log" |
        sed -E 's/^[[:space:]]*[0-9]+ - (.*) \(Skipped\)$/\1/' | sort -u || true)
    if [ -z "$names" ]; then
        return 0
    fi
    awk -v names="$names" '
        BEGIN { n = split(names, order, "\n") }
        /^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); next }
        /^\[  SKIPPED \] / { inside = 0; next }
        inside && $0 != "" { why[name] = why[name] (why[name] == "" ? "" : " / ") $0; next }
        /: Skipped$/ { inside = 1; next }
        END {
            for (i = 1; i <= n; i++) {
                t = order[i]
                print "  " t ": " (why[t] == "" ? "(its output gives no reason)" : why[t])
            }
        }' "$tree/Testing/Temporary/LastTest.log"
}

# Runs ctest on a build tree and fails when a test fails or did not run: ctest marks the
# tests that GoogleTest skipped as "Skipped".
run_tests() {
    local tree=$1
    shift
    local log=$tree/ctest.log
    local status=0
    "$@" ctest --test-dir "$tree" --output-on-failure -j "$jobs" 2>&1 | tee "$log" ||
        status=$?
    if [ "$status" -ne 0 ]; then
        return "$status"
    fi
    local skipped
    skipped=$(skipped_tests "$tree" "$log")
    if [ -n "$skipped" ]; then
        if [ "${CI:-}" = true ]; then
            echo "These tests did not run, and in CI every test must:" >&2
            echo "$skipped" >&2
            return 1
        fi
        echo "These tests did not run here:" >&2
        echo "$skipped" >&2
    fi
}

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

if [ "${CI:-}" = true ]; then
    step "fresh Debian root: run.sh --build-only, package, check"
    scripts/fresh_root.sh || failed+=("the fresh Debian root")
fi
step end
if [ ${#failed[@]} -gt 0 ]; then
    printf 'Failed: %s\n' "${failed[@]}" >&2
    exit 1
fi
