#!/usr/bin/env bash
# Cross-builds the Qt-free targets and their tests for arm64 and for s390x, and runs the tests
# under qemu-user: the byte-level code (codec, reader, writer, sort keys, folder names) is
# proved on a little- and a big-endian machine other than this one, and the plain paths that
# stand in for the vector code elsewhere are the ones that run.
#
#   scripts/cross_test.sh [arm64|s390x]...     (both when none is named)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vorlacue_install_deps cross

declare -A triple=([arm64]=aarch64-linux-gnu [s390x]=s390x-linux-gnu)
declare -A qemu=([arm64]=qemu-aarch64 [s390x]=qemu-s390x)
# Tests the emulator cannot run for a target, each for a reason of the emulator's own; they
# run natively and on the other target. qemu-user (7.2) gives an s390x program a wrong
# si_addr with SIGBUS, so the fault of a mapped file cut shorter cannot be told from any
# other there.
declare -A emulator_cannot=(
    [s390x]="^FileRead.AFileCutShorterWhileItsBytesAreHeldIsToldAndEndsNothing$"
)
if [ $# -eq 0 ]; then
    set -- arm64 s390x
fi
for arch in "$@"; do
    if [ -z "${triple[$arch]:-}" ]; then
        echo "cross_test.sh: no cross build for $arch (arm64 or s390x)" >&2
        exit 2
    fi
done

# The target's libraries that its cross compiler lacks (ICU), unpacked from the target's own
# Debian packages into a folder of the build and kept between runs. Installed through apt as
# a second architecture they would need this machine's C library at a version the archive
# may no longer hold for the target; unpacked, they need nothing of the machine.
#
# The target's package lists are fetched into an apt state of this checkout's own
# (build-cross-apt: lists, cache and downloads), from the machine's apt sources, rather than
# by adding the target as a dpkg architecture. So this step changes nothing of the machine,
# needs no root, and cannot collide with another apt run on the machine's lists; a new
# machine, with no foreign architecture, is the case it always meets.
apt_state=$PWD/build-cross-apt
apt_opts=()
apt_for() {
    apt_opts=(-o "Dir::State::Lists=$apt_state/lists" -o "Dir::Cache=$apt_state/cache"
        -o "APT::Architectures=$(dpkg --print-architecture),$(IFS=,; echo "$*")")
}

# Whether a target's unpacked libraries are there, from the package list as it stands.
target_root_ready() {
    local arch=$1
    [ "$(cat "build-cross-$arch/target-root/.packages" 2>/dev/null)" = \
        "${VORLACUE_CROSS_TARGET_PACKAGES[*]}" ]
}

# Fetches the lists once for every target that needs its libraries, then unpacks each. Runs
# before the targets build side by side, and under a lock of the state's own, so that two
# runs in this checkout do not update one state at once. Lists left half-way by an earlier
# run that stopped are brought up to date again; the packages must then be found in them.
prepare_target_roots() {
    local need=() arch
    for arch in "$@"; do
        target_root_ready "$arch" || need+=("$arch")
    done
    if [ ${#need[@]} -eq 0 ]; then
        return 0
    fi
    mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial"
    # apt's download user reads and writes below it when this runs as root.
    chmod 755 "$apt_state"
    exec {lock}>"$apt_state/lock"
    flock "$lock"
    apt_for "${need[@]}"
    echo "Fetching the package lists for ${need[*]} (into $apt_state)"
    apt-get -qq "${apt_opts[@]}" update
    local p missing=()
    for arch in "${need[@]}"; do
        for p in "${VORLACUE_CROSS_TARGET_PACKAGES[@]}"; do
            apt-cache "${apt_opts[@]}" show "$p:$arch" >/dev/null 2>&1 || missing+=("$p:$arch")
        done
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "cross_test.sh: the machine's apt sources hold no ${missing[*]}" >&2
        return 1
    fi
    for arch in "${need[@]}"; do
        unpack_target_packages "$arch" "$PWD/build-cross-$arch/target-root"
    done
    exec {lock}>&-
}

unpack_target_packages() {
    local arch=$1 root=$2
    local debs
    debs=$(mktemp -d "$apt_state/download.XXXXXX")
    chmod 777 "$debs"  # apt's download user writes there
    (cd "$debs" && apt-get download -qq "${apt_opts[@]}" \
        "${VORLACUE_CROSS_TARGET_PACKAGES[@]/%/:$arch}")
    rm -rf "$root"
    mkdir -p "$root"
    local deb
    for deb in "$debs"/*.deb; do
        dpkg-deb -x "$deb" "$root"
    done
    rm -rf "$debs"
    echo "${VORLACUE_CROSS_TARGET_PACKAGES[*]}" >"$root/.packages"
}
prepare_target_roots "$@"

# Both targets build and run side by side, each with half the processors.
jobs=$(( ($(nproc) + $# - 1) / $# ))
cross_build() {
    local arch=$1
    local build=build-cross-$arch
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/CrossToolchain.cmake" \
        -DVORLACUE_CROSS_TRIPLE="${triple[$arch]}" -DVORLACUE_CROSS_QEMU="${qemu[$arch]}" \
        -DVORLACUE_CROSS_ROOT="$PWD/$build/target-root" \
        -DVORLACUE_GUI=OFF -DVORLACUE_BENCH=OFF -DVORLACUE_WERROR=ON >/dev/null
    cmake --build "$build" -j "$jobs"
    local skip=()
    if [ -n "${emulator_cannot[$arch]:-}" ]; then
        echo "not run under ${qemu[$arch]}: ${emulator_cannot[$arch]}"
        skip=(-E "${emulator_cannot[$arch]}")
    fi
    ctest --test-dir "$build" --output-on-failure -j "$jobs" "${skip[@]}"
}

pids=()
for arch in "$@"; do
    cross_build "$arch" > >(sed "s/^/[$arch] /") 2>&1 &
    pids+=($!)
done
status=0
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done
exit $status
