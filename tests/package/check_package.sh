#!/usr/bin/env bash
# Checks a built Debian package of Vorlacue: its file list and icon sizes, that its
# dependencies name the package of every library the program links and resolve here, that
# the desktop entry and the AppStream file validate, that the manual page renders without a
# warning from man or groff, that the plugin header compiles alone,
# that lintian finds nothing to say, even pedantically, and that the program, unpacked into a
# throwaway root, answers --version and starts with a playlist.
# Usage: tests/package/check_package.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
problem() {
    echo "check_package: $*" >&2
    fail=1
}

# Every file the package holds, and no other.
expected="./usr/bin/vorlacue
./usr/include/vorlacue/gsgetfile.h
./usr/share/applications/vorlacue.desktop
./usr/share/doc/vorlacue/changelog.gz
./usr/share/doc/vorlacue/copyright
./usr/share/icons/hicolor/128x128/apps/vorlacue.png
./usr/share/icons/hicolor/16x16/apps/vorlacue.png
./usr/share/icons/hicolor/256x256/apps/vorlacue.png
./usr/share/icons/hicolor/32x32/apps/vorlacue.png
./usr/share/icons/hicolor/48x48/apps/vorlacue.png
./usr/share/icons/hicolor/scalable/apps/vorlacue.svg
./usr/share/man/man1/vorlacue.1.gz
./usr/share/metainfo/org.vorlacue.Vorlacue.metainfo.xml"
actual=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | LC_ALL=C sort)
if [ "$actual" != "$(LC_ALL=C sort <<<"$expected")" ]; then
    problem "the file list differs from the expected one:"
    diff <(LC_ALL=C sort <<<"$expected") <(echo "$actual") >&2 || true
fi

root=$work/root
dpkg-deb -x "$deb" "$root"
program=$root/usr/bin/vorlacue

# Each library the program links directly must come from a package it depends on.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# The package names alone, one a line.
depended=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
# Whether a package Depends names pulls owner in itself: a library's own shlibs may name a
# package that only depends on the one holding the file (libtag1v5 on libtag1v5-vanilla).
named_through() {
    local owner=$1 named
    for named in $depended; do
        if dpkg-query -W -f='${Depends}\n' "$named" 2>/dev/null | tr ',|' '\n\n' |
            sed 's/^ *//; s/[ (:].*//' | grep -qxF "$owner"; then
            return 0
        fi
    done
    return 1
}
for library in $(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }'); do
    # ldd names the dynamic loader by its path alone, without "=>".
    path=$(ldd "$program" | awk -v lib="$library" '$1 == lib { print $3 } $1 ~ ("/" lib "$") { print $1 }' | head -n1)
    if [ -z "$path" ] || [ ! -e "$path" ]; then
        problem "$library is not found on this system"
        continue
    fi
    # Debian 12 keeps libraries under /usr/lib while paths may still go through /lib.
    owner=$({ dpkg -S "$path" || dpkg -S "$(realpath "$path")"; } 2>/dev/null | head -n1 | cut -d: -f1)
    if [ -z "$owner" ]; then
        problem "no package owns $path"
    elif ! grep -qxF "$owner" <<<"$depended" && ! named_through "$owner"; then
        problem "$library comes from $owner, which Depends does not name"
    fi
done
if grep -q -- '-dev' <<<"$depends"; then
    problem "Depends names a development package"
fi
# The dependencies resolve on this system, as an installation would find them.
apt-get install --simulate -qq "$deb" >"$work/apt" 2>&1 || {
    problem "apt-get cannot install the package:"
    cat "$work/apt" >&2
}

desktop-file-validate "$root/usr/share/applications/vorlacue.desktop" ||
    problem "the desktop entry does not validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.vorlacue.Vorlacue.metainfo.xml" ||
    problem "the AppStream file does not validate"
grep -qx 'Exec=vorlacue %f' "$root/usr/share/applications/vorlacue.desktop" ||
    problem "the desktop entry does not start vorlacue with a file"

# The manual page as man shows it, and through groff with every warning on: anything either
# says on its error output is a fault of the page (a misspelt macro, a line that cannot be
# broken, a character the font lacks).
page=$root/usr/share/man/man1/vorlacue.1.gz
LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -l -Tutf8 "$page" >/dev/null 2>"$work/man" ||
    problem "man cannot show the manual page"
zcat "$page" | LC_ALL=C.UTF-8 groff -ww -z -man -Tutf8 2>>"$work/man" ||
    problem "groff cannot render the manual page"
if [ -s "$work/man" ]; then
    problem "the manual page renders with warnings:"
    cat "$work/man" >&2
fi

# Each PNG is as large as its folder says: width and height are the first fields of its
# header, big-endian, 16 bytes in.
for size in 16 32 48 128 256; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/vorlacue.png
    read -r w3 w2 w1 w0 h3 h2 h1 h0 < <(od -An -tu1 -j16 -N8 "$png")
    width=$(((w3 << 24) | (w2 << 16) | (w1 << 8) | w0))
    height=$(((h3 << 24) | (h2 << 16) | (h1 << 8) | h0))
    [ "$width" = "$size" ] && [ "$height" = "$size" ] ||
        problem "the ${size}-pixel icon is ${width}x${height}"
done

# Authors of a dialog library write it against the installed header alone, in C or C++.
for compiler in "cc -x c -std=c99" "c++ -x c++ -std=c++17"; do
    echo '#include <vorlacue/gsgetfile.h>' |
        $compiler -fsyntax-only -Wall -Wextra -Werror -I "$root/usr/include" - ||
        problem "the installed header does not compile alone ($compiler)"
done

# lintian, with its pedantic and informational tags too: any tag at all is a fault. (It warns
# that it runs as root, which is no tag.)
if lintian --pedantic --info --display-experimental --fail-on error,warning,info,pedantic \
    "$deb" >"$work/lintian" 2>&1; then
    echo "lintian: no tags"
else
    problem "lintian finds fault with the package:"
    cat "$work/lintian" >&2
fi

# The history's latest entry is this version, and the program says the same.
version=$(dpkg-deb -f "$deb" Version)
latest=$(zcat "$root/usr/share/doc/vorlacue/changelog.gz" | sed -n '1s/^vorlacue (\([^)]*\)).*/\1/p')
[ "$latest" = "$version" ] ||
    problem "the changelog's latest entry is ${latest:-missing}, the package is $version"
said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version 2>&1) || true
[ "$said" = "vorlacue $version" ] || problem "vorlacue --version says \"$said\", not $version"

# The program starts from the unpacked tree with a playlist and keeps running until closed.
printf '<ASX VERSION="3.0">\n<entry>\n<title>One</title>\n<ref href="file:///music/one.mp3" />\n</entry>\n</ASX>\n' \
    >"$work/list.asx"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work "$program" "$work/list.asx" \
    >"$work/out" 2>&1 &
pid=$!
sleep 2
if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    wait "$pid" 2>/dev/null || true
else
    wait "$pid" && status=0 || status=$?
    problem "the program ended at once (status $status):"
    cat "$work/out" >&2
fi

if [ "$fail" -ne 0 ]; then
    exit 1
fi
echo "check_package: $(basename "$deb") is complete"
