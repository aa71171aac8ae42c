#!/usr/bin/env python3
"""Compares the frames two builds rendered of the same settings, pixel for pixel.

    compare-frames.py WORK NAME...

WORK/NAME/linux and WORK/NAME/windows each hold frame_0000.png ... of one setting. Every frame
must be in both, decode to the same size, and hold the same RGBA bytes (the PNG files themselves
differ: libpng and the Windows Imaging Component compress differently). Names ending in
"-defaults" are the plain effect of their performer ("dancer-defaults"); every other setting of
the same performer must change its last frame, or the setting did not reach the plugin and its
comparison would prove nothing new. Prints one line per setting; exits 1 on any difference.
"""
import sys
from pathlib import Path

from PIL import Image


def rgba(path):
    with Image.open(path) as image:
        return image.size, image.convert("RGBA").tobytes()


def compare(folder):
    """(frames, pixels) compared, or raises ValueError saying what differs."""
    linux = sorted(p.name for p in (folder / "linux").glob("frame_*.png"))
    windows = sorted(p.name for p in (folder / "windows").glob("frame_*.png"))
    if not linux:
        raise ValueError("the Linux build wrote no frames")
    if linux != windows:
        raise ValueError(f"frame files differ: Linux {len(linux)}, Windows {len(windows)}")
    pixels = 0
    for name in linux:
        size_l, bytes_l = rgba(folder / "linux" / name)
        size_w, bytes_w = rgba(folder / "windows" / name)
        if size_l != size_w:
            raise ValueError(f"{name}: Linux {size_l[0]}x{size_l[1]}, Windows {size_w[0]}x{size_w[1]}")
        if bytes_l != bytes_w:
            diffs = [abs(a - b) for a, b in zip(bytes_l, bytes_w) if a != b]
            raise ValueError(f"{name}: {len(diffs)} channel values differ, by up to {max(diffs)}")
        pixels += size_l[0] * size_l[1]
    return len(linux), pixels


def last_frame(folder):
    return rgba(sorted((folder / "linux").glob("frame_*.png"))[-1])


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    work = Path(argv[1])
    names = argv[2:]
    failed = False
    total_frames = total_pixels = 0
    for name in names:
        try:
            frames, pixels = compare(work / name)
        except ValueError as problem:
            print(f"FAIL {name}: {problem}")
            failed = True
            continue
        total_frames += frames
        total_pixels += pixels
        note = ""
        performer = name.split("-")[0]
        defaults = work / f"{performer}-defaults"
        if not name.endswith("-defaults") and defaults.is_dir():
            if last_frame(work / name) == last_frame(defaults):
                print(f"FAIL {name}: its last frame equals {performer}-defaults': the setting had no effect")
                failed = True
                continue
            note = f", differs from {performer}-defaults"
        print(f"ok   {name}: {frames} frames bit-identical{note}")
    print(f"{total_frames} frames, {total_pixels} pixels compared: " + ("DIFFERENCES" if failed else "all identical"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
