#!/usr/bin/env python3
"""Writes an ASX playlist of a music library of N tracks, for the benchmarks: in album order,
as an import of the library lists it, or shuffled, as another program may keep it. Names
mix scripts as real collections do; --script legacy adds bytes of an old code page that are
not UTF-8; ascii keeps to English words. The same arguments always give the same bytes, and
mixed and ascii files are well-formed XML (`xmllint --noout` can parse them as a yardstick).

  make_playlist.py OUT.asx [N=100000] [--order album|shuffled] [--script mixed|ascii|legacy]
"""
import argparse
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from library_names import Names  # noqa: E402

ROOT = "/home/user/Music"


def tracks(n, script):
    names = Names(11, script)
    out = []
    artist_no = 0
    while True:
        artist_no += 1
        artist = names.artist(artist_no)
        for _ in range(names.rng.randint(2, 12)):
            album = names.album()
            discs = [""] if names.rng.random() < 0.85 else ["CD1/", "CD2/"]
            for disc in discs:
                for number in range(1, names.rng.randint(6, 22) + 1):
                    title = names.track_title(number)
                    file = names.legacy(f"{title}.{names.extension()}".encode())
                    folder = f"{ROOT}/{artist}/{album}/{disc}".encode()
                    out.append((file.rsplit(b".", 1)[0], folder + file))
                    if len(out) == n:
                        return out


def main():
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("n", nargs="?", type=int, default=100000)
    p.add_argument("--order", choices=["album", "shuffled"], default="album")
    p.add_argument("--script", choices=["mixed", "ascii", "legacy"], default="mixed")
    a = p.parse_args()
    entries = tracks(a.n, a.script)
    if a.order == "shuffled":
        random.Random(12).shuffle(entries)
    with open(a.out, "wb") as f:
        f.write(b'<ASX VERSION="3.0">\n')
        for title, path in entries:
            f.write(b"<entry>\n<title>" + title + b'</title>\n<ref href="file://' + path +
                    b'" />\n</entry>\n')
        f.write(b"</ASX>")


if __name__ == "__main__":
    main()
