#!/usr/bin/env bash
# Runs the whole ctest of the optimised build N times on a loaded machine, to bring out the
# tests that pass only when the machine is idle or the temporary folder is of one kind.
#
#   scripts/soak.sh N [CTEST_ARGUMENT]...   (-R PATTERN, say, for some tests only)
#
# - The build: the optimised tree test.sh builds (build-test, in the same folder), built or
#   brought up to date first.
# - The load: as many busy processes as there are processors, at the tests' own priority,
#   for the whole run; the script stops them on any exit, and each stops by itself once the
#   script is gone.
# - The temporary folder, in turns: a tmpfs (odd rounds), then a folder on disk (even rounds).
#   As root each round runs in a mount namespace of its own, with the tmpfs or the disk folder
#   mounted on /tmp and TMPDIR=/tmp, so the tests that name /tmp meet it too; the folder is
#   open to every user (mode 1777), as the tests run children as the test users. Otherwise
#   TMPDIR alone is a folder in /dev/shm (a tmpfs) or on disk.
#
# Every failure is reported with its round and the test's name, as it happens and again at
# the end; the logs of each round are kept (the folder is named at the end). Exits non-zero
# when any test failed or did not run in any round.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ] || ! [[ "$1" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: scripts/soak.sh ROUNDS [CTEST_ARGUMENT]...   (ROUNDS a whole number, 1 or more)" >&2
    exit 2
fi
rounds=$1
shift
ctest_args=("$@")
source scripts/deps.sh
source scripts/test_users.sh
source scripts/test_lib.sh
vorlacue_install_deps test
vorlacue_make_test_users

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
builds=$(vorlacue_builds_dir)
tree=$builds/build-test
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVORLACUE_WERROR=ON -DVORLACUE_ASSERTIONS=OFF >/dev/null
cmake --build "$tree" -j "$jobs"

logs=$(mktemp -d "$tree/soak-logs.XXXXXX")
chmod 755 "$logs"
logs=$(realpath "$logs")
disk_tmp=$(mktemp -d "$tree/soak-tmp.XXXXXX")
chmod 1777 "$disk_tmp"
if [ "$(stat -f -c %T "$disk_tmp")" = tmpfs ]; then
    echo "soak.sh: $disk_tmp is on a tmpfs too; the disk rounds are not on disk" >&2
fi
as_root=false
if [ "$(id -u)" -eq 0 ]; then
    as_root=true
fi
shm_tmp=
if [ "$as_root" = false ]; then
    shm_tmp=$(mktemp -d /dev/shm/vorlacue-soak.XXXXXX)
    chmod 1777 "$shm_tmp"
    echo "Not root: TMPDIR alone changes between the rounds, /tmp stays as it is"
fi

load_pids=()
stop_load() {
    local pid
    for pid in "${load_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${load_pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    load_pids=()
}
round_pid=
cleanup() {
    if [ -n "$round_pid" ]; then
        kill -TERM -- "-$round_pid" 2>/dev/null || true
        wait "$round_pid" 2>/dev/null || true
    fi
    stop_load
    rm -rf --one-file-system "$disk_tmp"
    [ -z "$shm_tmp" ] || rm -rf "$shm_tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# The busy processes: each spins, and looks every so often whether this script still runs, so
# that none is left behind even when the script is killed outright.
script_pid=$$
for ((i = 0; i < jobs; i++)); do
    bash -c 'while [ -d /proc/'"$script_pid"' ]; do for ((n = 0; n < 200000; n++)); do :; done; done' &
    load_pids+=($!)
done
echo "Load: ${#load_pids[@]} busy processes, one for each processor"

failures=()
started=$SECONDS
for ((round = 1; round <= rounds; round++)); do
    kind=tmpfs
    if [ $((round % 2)) -eq 0 ]; then
        kind=disk
    fi
    out=$logs/round-$round-$kind.log
    echo "== round $round of $rounds: the temporary folder on $kind"
    round_started=$SECONDS
    if [ "$as_root" = true ]; then
        cmd=(unshare --mount --propagation private -- bash -c '
            set -e
            if [ "$1" = tmpfs ]; then
                mount -t tmpfs -o mode=1777,nosuid,nodev soak-tmp /tmp
            else
                mount --bind "$2" /tmp
                rm -rf --one-file-system /tmp/..?* /tmp/.[!.]* /tmp/*
            fi
            shift 2
            echo "TMPDIR=/tmp, a $(stat -f -c %T /tmp)"
            exec env TMPDIR=/tmp "$@"' sh "$kind" "$disk_tmp")
        : >"$out"
    else
        dir=$disk_tmp
        if [ "$kind" = tmpfs ]; then
            dir=$shm_tmp
        fi
        rm -rf --one-file-system "${dir:?}"/..?* "${dir:?}"/.[!.]* "${dir:?}"/*
        echo "TMPDIR=$dir, a $(stat -f -c %T "$dir")" >"$out"
        cmd=(env TMPDIR="$dir")
    fi
    # In a process group of its own, so that a stop of this script ends the round's tests too.
    setsid "${cmd[@]}" ctest --test-dir "$tree" --output-on-failure --no-tests=error \
        -j "$jobs" "${ctest_args[@]}" >>"$out" 2>&1 </dev/null &
    round_pid=$!
    status=0
    wait "$round_pid" || status=$?
    round_pid=
    cp "$tree/Testing/Temporary/LastTest.log" "$logs/round-$round-$kind.LastTest.log" 2>/dev/null ||
        true
    mapfile -t failed < <(vorlacue_failed_tests "$out")
    mapfile -t skipped < <(vorlacue_skipped_tests "$tree" "$out")
    summary=$(grep -E '^[0-9]+% tests passed' "$out" || echo "ctest gave no summary (exit $status)")
    echo "   $(head -n1 "$out"): $summary ($((SECONDS - round_started)) s)"
    for t in "${failed[@]}"; do
        echo "   FAILED in round $round ($kind): $t"
        failures+=("round $round ($kind): $t")
    done
    for t in "${skipped[@]}"; do
        t=${t#"${t%%[! ]*}"}
        echo "   DID NOT RUN in round $round ($kind): $t"
        failures+=("round $round ($kind): did not run: $t")
    done
    if [ "$status" -ne 0 ] && [ ${#failed[@]} -eq 0 ]; then
        echo "   ctest itself failed in round $round ($kind), exit $status: see $out"
        failures+=("round $round ($kind): ctest exited $status without naming a test")
    fi
done
stop_load

echo "== soak: $rounds rounds in $((SECONDS - started)) s, ${#failures[@]} failures, under a load of $jobs busy processes"
echo "   the logs: $logs"
if [ ${#failures[@]} -gt 0 ]; then
    printf '   %s\n' "${failures[@]}"
    exit 1
fi
echo "   every test passed in every round"
