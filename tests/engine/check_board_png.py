#!/usr/bin/python3
"""Checks a dumped drawing board: the frame, the grid lines and the icon guides at their
places, every other pixel the cell's fill colour.

usage: check_board_png.py board.png cell|icon zoom width height grid-RRGGBB fill-RRGGBB
Prints the wrong pixels (at most 20) and exits 1 when there are any.
"""
import sys

from PIL import Image

GUIDE = [(5, 3), (27, 3), (27, 5), (29, 5), (29, 27), (27, 27), (27, 29), (5, 29), (5, 27),
         (3, 27), (3, 5), (5, 5), (5, 3)]


def grid_pixels(kind, z, bw, bh):
    on = set()
    if z < 5:
        return on
    if kind == "cell":
        for i in range(1, (bw - 3) // z + 1):
            on.update((z * i, y) for y in range(1, bh - 1))
        for i in range(1, (bh - 3) // z + 1):
            on.update((x, z * i) for x in range(1, bw - 1))
        return on
    n = (bw - 3) // z
    for i in range(3, n - 1):
        keep = 5 if i in (3, 4, n - 3, n - 2) else 3
        on.update((z * i, y) for y in range(keep * z + 1, bh - 1 - keep * z))
    n = (bh - 3) // z
    for i in range(3, n - 1):
        keep = 5 if i in (3, 4, n - 3, n - 2) else 3
        on.update((x, z * i) for x in range(keep * z + 1, bw - 1 - keep * z))
    for (x1, y1), (x2, y2) in zip(GUIDE, GUIDE[1:]):
        if x1 == x2:
            a, b = sorted((y1, y2))
            on.update((x, y) for x in range(x1 * z - 1, x1 * z + 2)
                      for y in range(a * z + 1, b * z + 2))
        else:
            a, b = sorted((x1, x2))
            on.update((x, y) for y in range(y1 * z, y1 * z + 3)
                      for x in range(a * z, b * z + 1))
    return on


def main():
    path, kind, z, w, h, grid, fill = sys.argv[1:8]
    z, w, h = int(z), int(w), int(h)
    grid, fill = bytes.fromhex(grid), bytes.fromhex(fill)
    image = Image.open(path).convert("RGB")
    frame = 2 if z == 1 else 1
    bw, bh = w * z + frame, h * z + frame
    if image.size != (bw, bh):
        print("size", image.size, "expected", (bw, bh))
        return 1
    on = grid_pixels(kind, z, bw, bh)
    pixels = image.load()
    wrong = []
    for y in range(bh):
        for x in range(bw):
            if x in (0, bw - 1) or y in (0, bh - 1):
                expected = (0, 0, 0)
            elif (x, y) in on:
                expected = tuple(grid)
            else:
                expected = tuple(fill)
            if pixels[x, y] != expected:
                wrong.append((x, y, pixels[x, y], expected))
    for item in wrong[:20]:
        print("pixel (%d, %d) is %s, expected %s" % item)
    print("%d grid pixels, %d wrong" % (len(on), len(wrong)))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
