#!/usr/bin/env bash
# What building, running and testing Vorlacue need on Debian 12, and installing what is
# missing. Sourced by the other scripts; run it alone to set up a machine for the tests.
#
#   vorlacue_install_deps run       what building and running the program need
#   vorlacue_install_deps package   what checking the built package needs, besides
#   vorlacue_install_deps test      all that, and the test toolchain
#   vorlacue_install_deps cross     the cross compilers and qemu-user of scripts/cross_test.sh
#
# As root it installs with apt-get; as another user through sudo where there is sudo (and
# it can ask for a password or needs none). Otherwise it names the packages, with the line
# that installs them, and fails.
set -euo pipefail

# Building the program and the package, and starting it.
VORLACUE_RUN_PACKAGES=(
    build-essential cmake ninja-build
    qt6-base-dev libgl-dev fonts-dejavu-core libicu-dev
    # Titles and durations from the tags of audio files.
    libtag1-dev
    librsvg2-bin
    # dpkg-shlibdeps, which finds the package's dependencies, needs file.
    file
)

# tests/package/check_package.sh, on a built package.
VORLACUE_PACKAGE_CHECK_PACKAGES=(
    desktop-file-utils appstream lintian man-db groff-base
)

# The tests, the checked builds and the fuzzers.
VORLACUE_TEST_PACKAGES=(
    git clang-format
    libgtest-dev libbenchmark-dev libxml2-utils unicode-data
    # FAT images for Copy to Folder's names and its refusal of files over 4 GiB.
    dosfstools mtools
    # Encoders that make the small audio files whose tags the tests read.
    flac vorbis-tools opus-tools lame
    # The types the desktop gives playlist files, which the desktop entry must offer.
    shared-mime-info
    xvfb xauth
    clang libclang-rt-14-dev
    # The real players the exported playlists are tried in.
    python3-gi gir1.2-totemplparser-1.0 vlc-bin vlc-plugin-base audacious mpv
)

# The cross builds of scripts/cross_test.sh: compilers for arm64 and s390x, and qemu-user to
# run what they build.
VORLACUE_CROSS_PACKAGES=(g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user)
# Of each cross target, unpacked into a folder of its build rather than installed.
VORLACUE_CROSS_TARGET_PACKAGES=(libicu-dev libicu72 libtag1-dev libtag1v5 libtag1v5-vanilla zlib1g)

# The continuous integration's own steps: a fresh Debian root to try the README's commands in.
VORLACUE_CI_PACKAGES=(
    debootstrap
)

# The packages of the named lists (run, package, test, cross, ci) that are not installed, one
# a line.
vorlacue_missing_packages() {
    local list p
    local wanted=()
    for list in "$@"; do
        case "$list" in
        run) wanted+=("${VORLACUE_RUN_PACKAGES[@]}") ;;
        package) wanted+=("${VORLACUE_PACKAGE_CHECK_PACKAGES[@]}") ;;
        test)
            wanted+=("${VORLACUE_RUN_PACKAGES[@]}" "${VORLACUE_PACKAGE_CHECK_PACKAGES[@]}"
                "${VORLACUE_TEST_PACKAGES[@]}")
            ;;
        cross) wanted+=("${VORLACUE_CROSS_PACKAGES[@]}") ;;
        ci) wanted+=("${VORLACUE_CI_PACKAGES[@]}") ;;
        *)
            echo "deps.sh: no package list '$list'" >&2
            return 2
            ;;
        esac
    done
    for p in "${wanted[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            echo "$p"
        fi
    done | awk '!seen[$0]++'
}

# Another apt run on the machine (a second checkout's script, an unattended upgrade) holds
# apt's locks for a while: apt waits for dpkg's lock itself, and the scripts of every checkout
# take this file's lock around their own apt runs, since apt does not wait for its lists'.
VORLACUE_APT_LOCK=${VORLACUE_APT_LOCK:-/run/lock/vorlacue-apt.lock}
[ -d "$(dirname "$VORLACUE_APT_LOCK")" ] || VORLACUE_APT_LOCK=/tmp/vorlacue-apt.lock
VORLACUE_APT_OPTS=(-o DPkg::Lock::Timeout=600)

vorlacue_install_deps() {
    local missing
    mapfile -t missing < <(vorlacue_missing_packages "${@:-test}")
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        # sudo where it can work here: it needs no password, or there is a terminal to ask on.
        if command -v sudo >/dev/null && { [ -t 0 ] || sudo -n true 2>/dev/null; }; then
            sudo=(sudo)
        else
            # The lists first: on a machine where apt never ran (a fresh root, a new
            # container), there are none and install finds nothing.
            local install="apt-get install --no-install-recommends ${missing[*]}"
            local line
            if command -v sudo >/dev/null; then
                line="sudo apt-get update && sudo $install"
            else
                line="su -c 'apt-get update && $install'   (as root)"
            fi
            {
                echo "Vorlacue needs these packages, which are not installed: ${missing[*]}"
                echo "Install them with:"
                echo "    $line"
            } >&2
            return 1
        fi
    fi
    echo "Installing: ${missing[*]}"
    # sudo passes on no environment, so the front end is one of its arguments: debconf
    # asks nothing then.
    local apt=(env DEBIAN_FRONTEND=noninteractive apt-get "${VORLACUE_APT_OPTS[@]}")
    if [ ${#sudo[@]} -gt 0 ]; then
        apt=(sudo DEBIAN_FRONTEND=noninteractive apt-get "${VORLACUE_APT_OPTS[@]}")
    fi
    # Opened for reading, which is all a lock needs: whoever made the file first, every user
    # can take it.
    [ -e "$VORLACUE_APT_LOCK" ] || : 2>/dev/null >>"$VORLACUE_APT_LOCK" || true
    if ! (
        flock 9
        "${apt[@]}" update -qq && "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
    ) 9<"$VORLACUE_APT_LOCK"; then
        echo "Could not install: ${missing[*]}" >&2
        return 1
    fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    vorlacue_install_deps "${@:-test}"
fi
