#!/usr/bin/env python3
"""Reads a screenshot of one output (PNG, through ImageMagick) and judges the trains on it.

  shot-check.py SHOT.png SCALE trains|cover|cover-trains|gone
  shot-check.py moving FIRST.png LATER.png

trains: some rows hold trains, each band of rows with anything but black is at most 52 * SCALE
rows high, at SCALE 2 some band is higher than 52 rows (the trains are drawn twice as large)
and every 2 x 2 block is one colour (crisp), and nothing of another surface shows (the
background's magenta, the bar's green, the compositor's own grey).
cover: nothing of another surface shows; cover-trains: and some row is not black. gone: the background shows again (no cover left).
moving: two pictures of one output some steps apart: both show something but black, and they
differ in the rows where either shows it (a still picture, however good, proves no motion).
Exit 3 when their sizes differ (the output changed: nothing to compare).
Prints what it found; exit 0 when the judgement holds.
"""
import subprocess
import sys

FOREIGN = {(0xFF, 0x00, 0xFF): "background", (0x00, 0xFF, 0x00): "bar", (0x3F, 0x3F, 0x3F): "compositor grey"}


def load(path):
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True, text=True)
    width, height = (int(v) for v in size.stdout.split())
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    if len(raw) != width * height * 3:
        raise SystemExit(f"{path}: unexpected pixel data")
    return width, height, raw


def moving(first, later):
    a, b = load(first), load(later)
    if a[:2] != b[:2]:
        print(f"{later}: {b[0]}x{b[1]}, not the {a[0]}x{a[1]} of {first}")
        return 3
    width, height = a[:2]
    stride = width * 3
    black_row = bytes(stride)
    shown = [y for y in range(height)
             if a[2][y * stride:(y + 1) * stride] != black_row or b[2][y * stride:(y + 1) * stride] != black_row]
    for path, raw in ((first, a[2]), (later, b[2])):
        if raw == bytes(len(raw)):
            print(f"{path}: all black")
            return 1
    changed = [y for y in shown if a[2][y * stride:(y + 1) * stride] != b[2][y * stride:(y + 1) * stride]]
    pixels = sum(1 for y in changed for x in range(0, stride, 3)
                 if a[2][y * stride + x:y * stride + x + 3] != b[2][y * stride + x:y * stride + x + 3])
    print(f"{later}: {pixels} pixels in {len(changed)} of the {len(shown)} rows with trains changed since {first}")
    return 0 if changed else 1


def main():
    if sys.argv[1] == "moving":
        return moving(sys.argv[2], sys.argv[3])
    path, scale, what = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    width, height, raw = load(path)
    stride = width * 3
    rows = [raw[y * stride:(y + 1) * stride] for y in range(height)]
    black_row = bytes(stride)
    foreign = {}
    for y, row in enumerate(rows):
        if row == black_row:
            continue
        for colour, name in FOREIGN.items():
            if bytes(colour) in row:
                # bytes(...) in row may match across pixel boundaries: confirm on pixels.
                for x in range(width):
                    if tuple(row[3 * x:3 * x + 3]) == colour:
                        foreign[name] = foreign.get(name, 0) + 1
    if what == "gone":
        ok = foreign.get("background", 0) > width * height // 4
        print(f"{path}: background pixels {foreign.get('background', 0)} of {width * height}")
        return 0 if ok else 1
    if foreign:
        print(f"{path}: other surfaces show: {foreign}")
        return 1
    if what == "cover":
        print(f"{path}: covered")
        return 0
    if what == "cover-trains":
        # A picture to judge motion from must show trains: at a start, or with every train in
        # its run beyond an edge, a covered screen is all black.
        shown = sum(1 for row in rows if row != black_row)
        print(f"{path}: covered, {shown} rows not black")
        return 0 if shown else 1
    bands = []
    start = None
    for y, row in enumerate(rows + [black_row]):
        if row != black_row and start is None:
            start = y
        elif row == black_row and start is not None:
            bands.append((start, y))
            start = None
    heights = [b - a for a, b in bands]
    print(f"{path}: bands (top, height): {[(a, b - a) for a, b in bands]}")
    if not bands:
        return 1
    if max(heights) > 52 * scale:
        print(f"{path}: a band is higher than {52 * scale} rows")
        return 1
    if scale > 1:
        if max(heights) <= 52:
            print(f"{path}: no band is higher than 52 rows: the trains are not drawn {scale}x")
            return 1
        for a, b in bands:
            if a % scale or b % scale:
                print(f"{path}: band {a}..{b} is not on {scale}-pixel blocks")
                return 1
            for y in range(a, b, scale):
                block = rows[y]
                if any(rows[y + k] != block for k in range(1, scale)):
                    print(f"{path}: rows {y}..{y + scale - 1} differ")
                    return 1
                for k in range(1, scale):
                    for c in range(3):
                        if block[3 * k + c::3 * scale] != block[c::3 * scale][:len(block[3 * k + c::3 * scale])]:
                            print(f"{path}: row {y}: columns are not in {scale}-pixel blocks")
                            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
