#!/usr/bin/env bash
# Installs what building and testing Vorlacue needs on Debian 12, when it is missing.
# Sourced by the other scripts; run it alone to set up a machine.
set -euo pipefail

VORLACUE_PACKAGES=(
    build-essential cmake ninja-build pkg-config clang-format
    qt6-base-dev libgl-dev fonts-dejavu-core
    libgtest-dev libbenchmark-dev libxml2-utils unicode-data libicu-dev
    xvfb xauth
    clang libclang-rt-14-dev
    librsvg2-bin desktop-file-utils appstream
    python3-gi gir1.2-totemplparser-1.0 vlc-bin vlc-plugin-base
)

# The cross builds of scripts/cross_test.sh: compilers for arm64 and s390x, and qemu-user to
# run what they build.
VORLACUE_CROSS_PACKAGES=(g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user)
# Of each cross target, unpacked into a folder of its build rather than installed.
VORLACUE_CROSS_TARGET_PACKAGES=(libicu-dev libicu72)

vorlacue_install_deps() {
    local missing=()
    local p
    for p in "${VORLACUE_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    vorlacue_install_deps
fi
