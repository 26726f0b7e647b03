"""Outside reader of the colour panel pictures: checks the swatch and palette grids with
Pillow and prints what each cell shows as JSON.

shading FILE   13 swatches of 15 pixels to a row inside a 1-pixel frame; prints the swatch
               colours row by row as 0xRRGGBB numbers
palette FILE   20 × 20 cells of 16 pixels at (1 + 16c, 1 + 16r) inside a black frame; prints
               the colour of each cell's inner part
"""
import json
import sys

from PIL import Image


def uniform(image, left, top, size):
    colors = {image.getpixel((x, y)) for x in range(left, left + size)
              for y in range(top, top + size)}
    return colors.pop() if len(colors) == 1 else None


def rgb_number(color):
    return (color[0] << 16) | (color[1] << 8) | color[2]


def grid_colors(image, columns, rows, step, inner):
    """Row by row, the one colour of the inner part of each cell of a grid that starts at
    (1, 1); the ring of (step - inner) / 2 pixels around it may carry frames and marks."""
    margin = 1 + (step - inner) // 2
    colors = []
    for r in range(rows):
        for c in range(columns):
            color = uniform(image, margin + step * c, margin + step * r, inner)
            if color is None:
                sys.exit(f"cell {c},{r} is not one colour")
            colors.append(rgb_number(color))
    return colors


def shading(path):
    image = Image.open(path).convert("RGB")
    if image.width // 15 != 13:
        sys.exit(f"{image.width} pixels wide is not 13 swatches")
    return grid_colors(image, 13, (image.height - 2) // 15, 15, 13)


def palette(path):
    image = Image.open(path).convert("RGB")
    if image.size != (322, 322):
        sys.exit(f"palette picture is {image.size}")
    for i in range(322):
        for p in ((i, 0), (0, i), (i, 321), (321, i)):
            if image.getpixel(p) != (0, 0, 0):
                sys.exit(f"frame pixel {p} is not black")
    return grid_colors(image, 20, 20, 16, 14)


if __name__ == "__main__":
    command, path = sys.argv[1], sys.argv[2]
    print(json.dumps({"shading": shading, "palette": palette}[command](path)))
