#!/usr/bin/python3
"""Reads the pictures an upload delivered to the stand-in service with Pillow and checks them.

check_uploads.py image FOLDER: ~icon.png carries the default mask and is opaque elsewhere.
check_uploads.py tile FOLDER: ~tile.png shows the first 7 x 7 tiles of ~all.png as they lie,
except the last preview cell, whose grid entry points off the sheet and stays transparent.
"""
import os
import sys

from PIL import Image


def rgba(folder, name):
    return Image.open(os.path.join(folder, name)).convert("RGBA")


def check_image(folder):
    icon = rgba(folder, "~icon.png")
    w, h = icon.size
    masked = [(2, 10), (4, 4), (w - 3, 10), (w - 5, h - 5), (0, 0), (10, h - 1)]
    opaque = [(3, 10), (5, 3), (3, 5), (w - 4, 10), (w - 6, h - 5), (10, 10)]
    errors = ["masked %s" % (p,) for p in masked if icon.getpixel(p)[3] != 0]
    errors += ["opaque %s" % (p,) for p in opaque if icon.getpixel(p)[3] != 255]
    for name in ("~all.png", "~layer.png"):
        rgba(folder, name).load()
    return errors


def check_tile(folder, tile=32):
    preview = rgba(folder, "~tile.png")
    sheet = rgba(folder, "~all.png")
    errors = []
    if preview.size != (7 * tile, 7 * tile):
        return ["size %s" % (preview.size,)]
    for c in range(7):
        for r in range(7):
            cell = preview.crop((c * tile, r * tile, (c + 1) * tile, (r + 1) * tile))
            if (c, r) == (6, 6):
                if cell.getextrema()[3] != (0, 0):
                    errors.append("off-sheet cell not transparent")
            elif cell.tobytes() != sheet.crop(
                    (c * tile, r * tile, (c + 1) * tile, (r + 1) * tile)).tobytes():
                errors.append("tile %d,%d" % (c, r))
    return errors


def main():
    kind, folder = sys.argv[1], sys.argv[2]
    errors = check_image(folder) if kind == "image" else check_tile(folder)
    print("\n".join(errors) or "ok")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
