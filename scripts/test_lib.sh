#!/usr/bin/env bash
# What scripts/test.sh and scripts/soak.sh share: where the test builds go, and reading what
# a ctest run says about the tests that did not run. Sourced, with the checkout as the
# current folder.

# The folder the build trees go in, where the test users can reach them: the tests run their
# programs as those users, and a checkout under a private home (root's is 0700) is out of
# their reach. The checkout itself where it is not.
vorlacue_builds_dir() {
    if [ "$(id -u)" -eq 0 ] && ! setpriv --reuid=nobody --regid=nogroup --clear-groups \
        test -x "$PWD/scripts/test.sh" 2>/dev/null; then
        local builds
        builds=/var/tmp/vorlacue-builds/$(echo "$PWD" | sha256sum | cut -c1-16)
        mkdir -p "$builds"
        chmod 755 /var/tmp/vorlacue-builds "$builds"
        echo "The checkout is out of other users' reach: building in $builds" >&2
        echo "$builds"
    else
        echo .
    fi
}

# Each test of a ctest run that did not run, with why: the message it skipped with
# (GTEST_SKIP's, from ctest's log of the tests' output), one test a line.
#   vorlacue_skipped_tests TREE CTEST_OUTPUT
vorlacue_skipped_tests() {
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

# The tests a ctest run failed, one a line, as ctest names them with how ("Foo.Bar (Failed)",
# "Foo.Baz (Timeout)").
#   vorlacue_failed_tests CTEST_OUTPUT
vorlacue_failed_tests() {
    sed -n '/^The following tests FAILED:/,/^[^[:space:]]/p' "$1" |
        sed -nE 's/^[[:space:]]+[0-9]+ - (.*)$/\1/p'
}
