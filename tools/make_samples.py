#!/usr/bin/python3
"""Draws the sample pictures that new projects start with (resources/samples/*.png).

Run it again only to change the pictures; the PNG files are committed.
"""
import math
import os
import random

from PIL import Image

OUT = os.path.join(os.path.dirname(__file__), "..", "resources", "samples")
CLEAR = (255, 255, 255, 0)
INK = (34, 28, 40, 255)


def walker_cells(draw_cell):
    """A 3 x 4 sheet of 24 x 32 cells: columns are steps, rows face down, left, right, up."""
    sheet = Image.new("RGBA", (72, 128), CLEAR)
    for row in range(4):
        for col in range(3):
            draw_cell(sheet, col * 24, row * 32, col, row)
    return sheet


def figure_parts(col, row):
    """The pixel sets of one pose: head, body, legs, arms (coordinates within the cell)."""
    swing = (-1, 0, 1)[col]
    head = {(x, y) for x in range(8, 16) for y in range(3, 11)}
    body = {(x, y) for x in range(7, 17) for y in range(11, 21)}
    legs = set()
    for y in range(21, 29):
        offset = swing if y > 24 else 0
        legs |= {(9 + offset, y), (10 + offset, y), (13 - offset, y), (14 - offset, y)}
    arms = set()
    for y in range(12, 19):
        if row in (0, 3):
            arms |= {(5, y + swing), (6, y + swing), (17, y - swing), (18, y - swing)}
        else:
            side = 6 if row == 1 else 17
            arms |= {(side + swing, y), (side + 1 + swing, y)}
    return head, body, legs, arms


def outline_of(pixels):
    edge = set()
    for (x, y) in pixels:
        if any((x + dx, y + dy) not in pixels for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
            edge.add((x, y))
    return edge


def draw_outline(sheet, ox, oy, col, row):
    head, body, legs, arms = figure_parts(col, row)
    for part in (head, body, legs, arms):
        for (x, y) in outline_of(part):
            sheet.putpixel((ox + x, oy + y), INK)


def draw_coat(sheet, ox, oy, col, row):
    head, body, legs, arms = figure_parts(col, row)
    colours = ((head, (240, 196, 160, 255)), (body, (64, 120, 200, 255)),
               (legs, (90, 70, 50, 255)), (arms, (240, 196, 160, 255)))
    for part, colour in colours:
        inner = part - outline_of(part)
        for (x, y) in inner:
            sheet.putpixel((ox + x, oy + y), colour)
    if row != 3:  # eyes, unless the figure faces away
        eyes = {0: (10, 13), 1: (9, 9), 2: (14, 14)}[row]
        for ex in eyes:
            sheet.putpixel((ox + ex, oy + 6), INK)


def coat_icon():
    icon = Image.new("RGBA", (32, 32), CLEAR)
    for y in range(3, 29):
        for x in range(3, 29):
            if (x < 5 or x > 26) and (y < 5 or y > 26):
                continue
            d = math.hypot(x - 15.5, y - 15.5)
            if d < 11:
                icon.putpixel((x, y), (240, 196, 160, 255))
            elif d < 12.5:
                icon.putpixel((x, y), INK)
    for (x, y) in ((12, 13), (19, 13), (12, 14), (19, 14)):
        icon.putpixel((x, y), INK)
    for x in range(12, 20):
        icon.putpixel((x, 20 + (1 if x in (12, 19) else 0) * -1), INK)
    return icon


def explosion():
    """5 x 5 frames of 45 x 45: a blast that grows, then breaks into smoke."""
    sheet = Image.new("RGBA", (225, 225), CLEAR)
    rng = random.Random(7)
    palette = [(255, 250, 200), (255, 220, 90), (250, 150, 40), (210, 70, 30), (90, 80, 80)]
    for frame in range(25):
        ox, oy = (frame % 5) * 45, (frame // 5) * 45
        t = frame / 24
        radius = 4 + 18 * math.sin(min(t * 1.6, 1) * math.pi / 2)
        fade = max(0.0, (t - 0.55) / 0.45)
        for y in range(45):
            for x in range(45):
                d = math.hypot(x - 22, y - 22) + rng.uniform(-2, 2)
                if d > radius or (fade > 0 and rng.random() < fade * (d / radius)):
                    continue
                shade = min(4, int(d / radius * 3 + fade * 2.5))
                sheet.putpixel((ox + x, oy + y), palette[shade] + (255,))
    return sheet


def sample_tiles():
    """12 x 12 tiles of 32 x 32: grass, water, sand, stone and their borders."""
    sheet = Image.new("RGBA", (384, 384), CLEAR)
    rng = random.Random(3)
    kinds = {
        "grass": [(70, 140, 60), (86, 160, 70), (60, 120, 50)],
        "water": [(50, 100, 200), (70, 130, 220), (40, 90, 180)],
        "sand": [(220, 200, 140), (230, 212, 156), (205, 185, 125)],
        "stone": [(128, 128, 136), (150, 150, 158), (100, 100, 108)],
    }
    order = list(kinds)
    for row in range(12):
        for col in range(12):
            kind = order[(row // 3 + col // 6) % 4]
            shades = kinds[kind]
            ox, oy = col * 32, row * 32
            for y in range(32):
                for x in range(32):
                    colour = shades[0] if rng.random() < 0.7 else rng.choice(shades[1:])
                    if kind == "stone" and (y % 8 == 0 or (x + (y // 8) * 4) % 16 == 0):
                        colour = (80, 80, 88)
                    if kind == "water" and (x + 2 * y + col * 5) % 19 == 0:
                        colour = (180, 210, 250)
                    sheet.putpixel((ox + x, oy + y), colour + (255,))
    return sheet


def main():
    os.makedirs(OUT, exist_ok=True)
    walker_cells(draw_outline).save(os.path.join(OUT, "outline.png"), optimize=True)
    walker_cells(draw_coat).save(os.path.join(OUT, "coat.png"), optimize=True)
    coat_icon().save(os.path.join(OUT, "coaticon.png"), optimize=True)
    explosion().save(os.path.join(OUT, "explosion.png"), optimize=True)
    sample_tiles().save(os.path.join(OUT, "sampletiles.png"), optimize=True)


if __name__ == "__main__":
    main()
