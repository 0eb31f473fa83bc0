#!/usr/bin/env bash
# Tries the README's commands where a new user meets them: in a fresh minimal Debian 12 root
# (debootstrap's minbase, then git), with this machine's own apt sources and no foreign
# architecture, as a new machine has. It clones the checkout's HEAD there, runs
# `./scripts/run.sh --build-only` (set-up and build with the run list alone), then the test
# command, `./scripts/test.sh` with CI=true: every step of it but this one. Needs root. Part of
# CI (scripts/test.sh with CI=true).
#
# Inside, the root is a machine of its own as far as the tests go: its "/" is a mount point,
# /proc, /sys and /dev (with a /dev/shm of its own), /run and /tmp are mounted afresh, /tmp as a tmpfs as Debian
# 13, Fedora and Arch mount it. The test users are made there by test.sh. The mounts live in a
# mount namespace of their own and vanish with it.
#
# test.sh knows it is that inner run by VORLACUE_FRESH_ROOT_RUN=inner, which this script alone
# sets: it then leaves out its fresh-root step and the packages only that step needs.
#
# Kept between runs under /var/cache/vorlacue-ci (or $VORLACUE_CI_CACHE):
# - the bare root, as a tarball keyed by the apt sources, unpacked anew for every run;
# - apt's downloaded packages (archives/), lent to the root as its /var/cache/apt/archives so
#   that a run does not fetch them again. Only downloads are kept: every run installs every
#   package the scripts want into the bare root itself, so a package missing from their lists
#   shows. Packages the archive no longer offers are dropped after each run.
# No build is kept. With VORLACUE_FRESH_ROOT_TIMES=FILE, the inner run's step times are
# written to FILE, a "NAME<TAB>SECONDS" line each, for test.sh's table.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

if [ "$(id -u)" -ne 0 ]; then
    echo "fresh_root.sh: needs root (debootstrap, mounts and chroot)" >&2
    exit 1
fi
vorlacue_install_deps ci

cache=${VORLACUE_CI_CACHE:-/var/cache/vorlacue-ci}
mkdir -p "$cache/archives/partial"
arch=$(dpkg --print-architecture)

# The machine's own apt sources: every file apt reads, as it is.
sources=()
[ -f /etc/apt/sources.list ] && sources+=(/etc/apt/sources.list)
for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sources+=("$f")
done
# The first archive that carries bookworm, for debootstrap, which takes one.
mirror=$(
    for f in "${sources[@]}"; do
        case "$f" in
        *.sources)
            # deb822: a stanza's URIs and Suites.
            awk 'BEGIN { RS = ""; FS = "\n" }
                 { uris = ""; suites = ""; types = ""
                   for (i = 1; i <= NF; i++) {
                       if ($i ~ /^URIs:/) { uris = $i; sub(/^URIs:[ \t]*/, "", uris) }
                       if ($i ~ /^Suites:/) { suites = " " $i " " }
                       if ($i ~ /^Types:/) { types = $i }
                   }
                   if (types ~ /[ \t]deb([ \t]|$)/ && suites ~ /[ \t]bookworm[ \t]/) {
                       split(uris, u, /[ \t]+/); print u[1]
                   } }' "$f"
            ;;
        *)
            awk '$1 == "deb" { i = 2; if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                 if ($(i + 1) == "bookworm") print $i }' "$f"
            ;;
        esac
    done | head -n1
)
if [ -z "$mirror" ]; then
    echo "fresh_root.sh: no apt source of this machine carries bookworm" >&2
    exit 1
fi

base_key=$({ echo "bookworm minbase git $arch $mirror"; cat "${sources[@]}"; } |
    sha256sum | cut -c1-16)
base_tar=$cache/root-$base_key.tar
# Roots of other sources, and those with packages installed that earlier versions of this
# script kept, are of no more use.
find "$cache" -maxdepth 1 -name 'root-*.tar' ! -name "$(basename "$base_tar")" -delete

root=$(mktemp -d /var/tmp/vorlacue-fresh-root.XXXXXX)
trap 'rm -rf --one-file-system "$root"' EXIT
chmod 755 "$root"

timer=$SECONDS
times=()
lap() {
    echo "-- $1: $((SECONDS - timer)) s"
    times+=("$1"$'\t'"$((SECONDS - timer))")
    timer=$SECONDS
}

if [ -f "$base_tar" ]; then
    echo "Fresh root: the bare root from the cache ($(basename "$base_tar"))"
    tar -C "$root" -xf "$base_tar"
    lap "unpacking the cached bare root"
else
    echo "Fresh root: debootstrap --variant=minbase --include=git bookworm"
    debootstrap --variant=minbase --include=git --arch="$arch" bookworm "$root" "$mirror" \
        >"$cache/debootstrap.log" 2>&1 || {
        tail -30 "$cache/debootstrap.log" >&2
        exit 1
    }
    # The machine's own sources in place of debootstrap's one line.
    rm -f "$root/etc/apt/sources.list"
    for f in "${sources[@]}"; do
        cp "$f" "$root$f"
    done
    rm -rf "$root"/var/cache/apt/archives/*.deb "$root"/var/lib/apt/lists/*
    tar -C "$root" -cf "$base_tar.part" . && mv "$base_tar.part" "$base_tar"
    lap "debootstrap"
fi
if [ -n "$(chroot "$root" dpkg --print-foreign-architectures)" ]; then
    echo "fresh_root.sh: the bare root has foreign architectures; a new machine has none" >&2
    exit 1
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"

# The checkout's HEAD, cloned inside with the root's own git.
mkdir -p "$root/build"
git bundle create -q "$root/build/vorlacue.bundle" HEAD

# The inner run's step times come back in /build/times.
inside='set -euo pipefail
export HOME=/root LANG=C.UTF-8 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
t=$SECONDS
lap() { echo "-- $1: $((SECONDS - t)) s"; printf "%s\t%s\n" "$1" "$((SECONDS - t))" >>/build/times; t=$SECONDS; }
cd /build
git -c advice.detachedHead=false clone -q vorlacue.bundle vorlacue && cd vorlacue
lap "git clone"
foreign=$(dpkg --print-foreign-architectures | tr "\n" " ")
echo "In the fresh root: /tmp is a $(stat -f -c %T /tmp); foreign architectures: ${foreign:-none}"
./scripts/run.sh --build-only
lap "run.sh --build-only (its set-up and build)"
status=0
CI=true VORLACUE_FRESH_ROOT_RUN=inner VORLACUE_STEP_TIMES=/build/test-times \
    ./scripts/test.sh || status=$?
sed "s/^/test.sh: /" /build/test-times >>/build/times 2>/dev/null || true
# Downloads the archive no longer has, out of the kept cache.
apt-get -qq autoclean || true
exit $status'
status=0
unshare --mount --propagation private -- bash -c '
    set -e
    root=$1 archives=$2
    # Its "/" a mount of its own, as on a machine: the tests make mounts private from there.
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
    mount -t tmpfs -o mode=755,nosuid,nodev run "$root/run"
    mkdir -m 1777 "$root/run/lock"
    mount -t tmpfs -o mode=1777,nosuid,nodev tmp "$root/tmp"
    mount --bind "$archives" "$root/var/cache/apt/archives"
    exec chroot "$root" /usr/bin/env -i bash -c "$3"' sh "$root" "$cache/archives" "$inside" ||
    status=$?
if [ -f "$root/build/times" ]; then
    while IFS= read -r line; do
        times+=("  $line")
    done <"$root/build/times"
fi
lap "the run in the root, in all"
# Its builds are many files: the time that takes is the step's too.
rm -rf --one-file-system "$root"
lap "removing the root"
echo "Fresh root: times"
for line in "${times[@]}"; do
    printf '  %-70s %5d s\n' "${line%%$'\t'*}" "${line##*$'\t'}"
done
if [ -n "${VORLACUE_FRESH_ROOT_TIMES:-}" ]; then
    printf '%s\n' "${times[@]}" >"$VORLACUE_FRESH_ROOT_TIMES"
fi
if [ "$status" -ne 0 ]; then
    echo "Fresh root: the README's commands FAILED there (exit $status)" >&2
    exit "$status"
fi
echo "Fresh root: the README's commands pass"
