"""Pillow's side of the palette picture checks.

palette_png.py read FILE         prints each pixel as RRGGBBAA, row by row, one per line
palette_png.py write FILE SIDE   writes a SIDE x SIDE RGBA picture of colour(i), with alpha
"""
import sys

from PIL import Image


def colour(i):
    return ((i * 7) % 256, (i * 13 + 5) % 256, (i * 29 + 11) % 256, 255 if i % 3 else 128)


def main():
    command, path = sys.argv[1], sys.argv[2]
    if command == "read":
        image = Image.open(path)
        image.load()
        for pixel in image.convert("RGBA").getdata():
            print("%02X%02X%02X%02X" % pixel)
    else:
        side = int(sys.argv[3])
        image = Image.new("RGBA", (side, side))
        image.putdata([colour(i) for i in range(side * side)])
        image.save(path)


if __name__ == "__main__":
    main()
