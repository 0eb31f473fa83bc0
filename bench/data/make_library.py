#!/usr/bin/env python3
"""Makes a folder tree of empty files shaped like a music library, for the Import
benchmarks: artists, albums, some with discs, tracks, and the odd cover, playlist or
notes file. About N files; the same arguments give the same tree.

  make_library.py ROOT [N=100000] [--legacy]

--legacy gives about 2% of the track names a byte that is not UTF-8.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from library_names import Names  # noqa: E402


def main():
    p = argparse.ArgumentParser()
    p.add_argument("root")
    p.add_argument("n", nargs="?", type=int, default=100000)
    p.add_argument("--legacy", action="store_true")
    a = p.parse_args()
    names = Names(13, "legacy" if a.legacy else "mixed")
    root = os.fsencode(a.root)
    made = 0
    artist_no = 0
    while made < a.n:
        artist_no += 1
        artist = os.path.join(root, names.artist(artist_no).encode())
        for _ in range(names.rng.randint(2, 12)):
            album = os.path.join(artist, names.album().encode())
            discs = [album] if names.rng.random() < 0.85 else [
                os.path.join(album, f"CD{d}".encode()) for d in (1, 2)]
            for folder in discs:
                os.makedirs(folder, exist_ok=True)
                files = [b"cover.jpg"] if names.rng.random() < 0.5 else []
                if names.rng.random() < 0.1:
                    files.append(b"notes")  # no extension
                if names.rng.random() < 0.05:
                    files.append(b"album.m3u")
                for number in range(1, names.rng.randint(6, 22) + 1):
                    files.append(names.legacy(
                        f"{names.track_title(number)}.{names.extension()}".encode()))
                for name in files:
                    open(os.path.join(folder, name), "wb").close()
                    made += 1
                if made >= a.n:
                    return


if __name__ == "__main__":
    main()
