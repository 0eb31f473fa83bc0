#!/usr/bin/env bash
# Tries the README's first command where a new user meets it: in a fresh minimal Debian 12
# root (debootstrap's minbase, then git), with this machine's own apt sources. It clones the
# checkout's HEAD there, runs `./scripts/run.sh --build-only` (its set-up and build), then
# builds the Debian package as the README says and checks it with
# tests/package/check_package.sh. Needs root. Part of CI (scripts/test.sh with CI=true).
#
# The root is kept between runs as tarballs under /var/cache/vorlacue-ci (or
# $VORLACUE_CI_CACHE): the bare root, keyed by the apt sources, and the root with the
# packages the scripts installed in it, keyed by the package lists as well. A changed list
# starts again from the bare root, so what the scripts install is always tried by the
# scripts themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

if [ "$(id -u)" -ne 0 ]; then
    echo "fresh_root.sh: needs root (debootstrap and chroot)" >&2
    exit 1
fi
vorlacue_install_deps ci

cache=${VORLACUE_CI_CACHE:-/var/cache/vorlacue-ci}
mkdir -p "$cache"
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

packages=$(printf '%s\n' "${VORLACUE_RUN_PACKAGES[@]}" "${VORLACUE_PACKAGE_CHECK_PACKAGES[@]}" |
    LC_ALL=C sort -u)
base_key=$({ echo "bookworm minbase git $arch $mirror"; cat "${sources[@]}"; } |
    sha256sum | cut -c1-16)
full_key=$({ echo "$base_key"; echo "$packages"; } | sha256sum | cut -c1-16)
base_tar=$cache/root-$base_key.tar
full_tar=$cache/root-$base_key-$full_key.tar

root=$(mktemp -d /var/tmp/vorlacue-fresh-root.XXXXXX)
trap 'rm -rf --one-file-system "$root"' EXIT
chmod 755 "$root"

timer=$SECONDS
lap() {
    echo "-- $1: $((SECONDS - timer)) s"
    timer=$SECONDS
}

if [ -f "$full_tar" ]; then
    echo "Fresh root: from the cache, with the packages installed ($(basename "$full_tar"))"
    tar -C "$root" -xf "$full_tar"
    lap "unpacking the cached root"
else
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
    # Older roots of the same sources are of no more use.
    find "$cache" -name "root-$base_key-*.tar" ! -name "$(basename "$full_tar")" -delete
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"

# The checkout's HEAD, cloned inside with the root's own git.
git bundle create -q "$root/tmp/vorlacue.bundle" HEAD
lap "bundling HEAD"

# In a mount namespace of its own, so the root's /proc and /dev vanish with it.
inside='set -euo pipefail
export HOME=/root LANG=C.UTF-8 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
t=$SECONDS
lap() { echo "-- $1: $((SECONDS - t)) s"; t=$SECONDS; }
mkdir -p /build && cd /build
git -c advice.detachedHead=false clone -q /tmp/vorlacue.bundle vorlacue && cd vorlacue
lap "git clone"
./scripts/run.sh --build-only
lap "./scripts/run.sh --build-only (set-up and build)"
./scripts/deps.sh package
(cd build && cpack -G DEB)
lap "the package"
bash tests/package/check_package.sh build/package/vorlacue_*.deb
lap "its check"'
unshare --mount --propagation private -- bash -c '
    set -e
    root=$1
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    exec chroot "$root" /usr/bin/env -i bash -c "$2"' sh "$root" "$inside"
lap "in the root"

if [ ! -f "$full_tar" ]; then
    # What the scripts installed, for the next run: the root without the clone and the
    # downloaded packages.
    rm -rf "$root/build" "$root/tmp"/* "$root"/var/cache/apt/archives/*.deb
    tar -C "$root" -cf "$full_tar.part" . && mv "$full_tar.part" "$full_tar"
    lap "caching the root"
fi
echo "Fresh root: the README's commands and the package check pass"
