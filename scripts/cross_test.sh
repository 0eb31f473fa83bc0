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

sudo=()
if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null; then
    sudo=(sudo)
fi

# The target's libraries that its cross compiler lacks (ICU), unpacked from the target's own
# Debian packages into a folder of the build and kept between runs. Installed through apt as
# a second architecture they would need this machine's C library at a version the archive
# may no longer hold for the target; unpacked, they need nothing of the machine.
unpack_target_packages() {
    local arch=$1 root=$2
    local wanted="${VORLACUE_CROSS_TARGET_PACKAGES[*]}"
    if [ "$(cat "$root/.packages" 2>/dev/null)" = "$wanted" ]; then
        return 0
    fi
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        "${sudo[@]}" dpkg --add-architecture "$arch"
        "${sudo[@]}" apt-get update -qq
    fi
    local debs
    debs=$(mktemp -d)
    chmod 755 "$debs"  # apt's download user writes there
    (cd "$debs" && apt-get download -qq "${VORLACUE_CROSS_TARGET_PACKAGES[@]/%/:$arch}")
    rm -rf "$root"
    mkdir -p "$root"
    local deb
    for deb in "$debs"/*.deb; do
        dpkg-deb -x "$deb" "$root"
    done
    rm -rf "$debs"
    echo "$wanted" >"$root/.packages"
}

# Both targets build and run side by side, each with half the processors.
jobs=$(( ($(nproc) + $# - 1) / $# ))
cross_build() {
    local arch=$1
    local build=build-cross-$arch
    unpack_target_packages "$arch" "$PWD/$build/target-root"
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
