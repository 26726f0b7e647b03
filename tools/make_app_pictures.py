#!/usr/bin/python3
"""Draws the editor window's own pictures (resources/app): the splash picture, the window icon,
the toolbar icons and the 31 board cursors. The cursors' hot spots are in app/Cursors.cpp.

Run it again only to change the pictures; the PNG files are committed.
"""
import os

from PIL import Image, ImageDraw

OUT = os.path.join(os.path.dirname(__file__), "..", "resources", "app")
CLEAR = (0, 0, 0, 0)
INK = (20, 20, 28, 255)
WHITE = (255, 255, 255, 255)
BLUE = (40, 90, 200, 255)


def splash():
    img = Image.new("RGB", (350, 229), (54, 63, 92))
    d = ImageDraw.Draw(img)
    for y in range(229):
        shade = 54 + y * 60 // 229
        d.line([(0, y), (349, y)], fill=(shade // 2, shade // 2 + 10, shade + 20))
    # a pixel-art checker tile block in the middle, the program's subject
    palette = [(236, 94, 82), (250, 190, 70), (90, 200, 120), (80, 150, 240), (200, 110, 220)]
    for row in range(6):
        for col in range(10):
            c = palette[(row * 3 + col) % len(palette)]
            x, y = 95 + col * 16, 70 + row * 16
            d.rectangle([x, y, x + 14, y + 14], fill=c)
    d.text((95, 175), "Tamberly 3000", fill=(240, 240, 250))
    d.text((95, 190), "pixel-art editor", fill=(190, 200, 220))
    img.save(os.path.join(OUT, "splash.png"))


def window_icon():
    img = Image.new("RGBA", (32, 32), CLEAR)
    d = ImageDraw.Draw(img)
    d.rectangle([1, 1, 30, 30], fill=(54, 63, 92, 255))
    for i, c in enumerate([(236, 94, 82), (250, 190, 70), (90, 200, 120), (80, 150, 240)]):
        x, y = 5 + (i % 2) * 11, 5 + (i // 2) * 11
        d.rectangle([x, y, x + 9, y + 9], fill=c + (255,))
    img.save(os.path.join(OUT, "icon.png"))


def glyph(kind, d):
    """Small 16 x 16 drawings shared by the toolbar icons and the cursors."""
    if kind == "brush":
        d.line([(3, 13), (12, 4)], fill=INK, width=2)
        d.rectangle([2, 12, 4, 14], fill=BLUE)
    elif kind == "fill":
        d.polygon([(3, 7), (8, 2), (13, 7), (8, 12)], outline=INK, fill=BLUE)
        d.point([(13, 11), (13, 12)], fill=BLUE)
    elif kind == "select":
        d.line([(3, 13), (9, 7)], fill=INK, width=2)
        d.ellipse([8, 2, 13, 7], outline=INK, fill=BLUE)
    elif kind == "rect":
        for x in range(2, 14, 2):
            d.point([(x, 2), (x, 13)], fill=INK)
        for y in range(2, 14, 2):
            d.point([(2, y), (13, y)], fill=INK)
    elif kind == "alpha":
        d.rectangle([3, 3, 12, 12], outline=INK)
        d.line([(3, 12), (12, 3)], fill=INK)
    elif kind == "alphaflood":
        d.polygon([(3, 7), (8, 2), (13, 7), (8, 12)], outline=INK)
        d.line([(3, 13), (13, 3)], fill=INK)
    elif kind == "swap":
        d.line([(3, 5), (12, 5)], fill=INK)
        d.line([(3, 10), (12, 10)], fill=BLUE)
        d.point([(11, 4), (11, 6), (4, 9), (4, 11)], fill=INK)
    elif kind == "grade":
        for x in range(2, 14):
            g = 30 + x * 15
            d.line([(x, 3), (x, 12)], fill=(g, g, g, 255))
    elif kind == "hand":
        d.rectangle([4, 6, 11, 13], fill=WHITE, outline=INK)
        for x in (4, 6, 8, 10):
            d.rectangle([x, 2, x + 1, 6], fill=WHITE, outline=INK)
    elif kind == "handclosed":
        d.rectangle([4, 5, 11, 12], fill=WHITE, outline=INK)
    elif kind == "addpix":
        d.line([(8, 3), (8, 13)], fill=INK)
        d.line([(3, 8), (13, 8)], fill=INK)
    elif kind == "removepix":
        d.line([(3, 8), (13, 8)], fill=INK)
    elif kind == "move":
        d.line([(8, 1), (8, 15)], fill=INK)
        d.line([(1, 8), (15, 8)], fill=INK)
    else:
        d.rectangle([4, 4, 11, 11], outline=INK)


def cursor(name, kind, marked, arrow=None):
    img = Image.new("RGBA", (32, 32), CLEAR)
    d = ImageDraw.Draw(img)
    if arrow is not None:
        # a diagonal double arrow for the resize corners and edges
        (x0, y0), (x1, y1) = arrow
        d.line([(x0, y0), (x1, y1)], fill=WHITE, width=3)
        d.line([(x0, y0), (x1, y1)], fill=INK, width=1)
        for (x, y) in ((x0, y0), (x1, y1)):
            d.rectangle([x - 1, y - 1, x + 1, y + 1], fill=INK)
    else:
        # crosshair at the hot spot (8, 8), the tool glyph below right
        d.line([(8, 2), (8, 14)], fill=INK)
        d.line([(2, 8), (14, 8)], fill=INK)
        d.point([(8, 8)], fill=WHITE)
        tile = Image.new("RGBA", (16, 16), CLEAR)
        glyph(kind, ImageDraw.Draw(tile))
        img.paste(tile, (14, 14), tile)
    if marked:
        d.rectangle([26, 2, 29, 5], fill=BLUE)
    img.save(os.path.join(OUT, "cursors", name.lower() + ".png"))


def cursors():
    tools = ["ARROW", "FLOOD", "SELECT", "RECT", "ALPHA", "ALPHAFLOOD", "SWAP", "GRADE"]
    kinds = ["brush", "fill", "select", "rect", "alpha", "alphaflood", "swap", "grade"]
    for name, kind in zip(tools, kinds):
        cursor(name, kind, False)
        cursor(name + "B", kind, True)
    for name, kind in [("HAND", "hand"), ("HANDCLOSED", "handclosed"), ("ADDPIX", "addpix"),
                       ("REMOVEPIX", "removepix"), ("BRUSH2", "brush"), ("BRUSH3", "brush"),
                       ("MOVEMVP", "move")]:
        cursor(name, kind, name == "BRUSH3")
    arrows = {"DLT": ((4, 4), (27, 27)), "DLM": ((2, 16), (29, 16)), "DLB": ((4, 27), (27, 4)),
              "DMT": ((16, 2), (16, 29)), "DMB": ((16, 2), (16, 29)),
              "DRT": ((27, 4), (4, 27)), "DRM": ((2, 16), (29, 16)), "DRB": ((4, 4), (27, 27))}
    for name, arrow in arrows.items():
        cursor(name, None, False, arrow)


def toolbar_icons():
    names = ["brush", "fill", "select", "rect", "alpha", "alphaflood", "swap", "grade", "hand",
             "move", "addpix", "removepix"]
    for kind in names:
        img = Image.new("RGBA", (16, 16), CLEAR)
        glyph(kind, ImageDraw.Draw(img))
        img.save(os.path.join(OUT, "toolbar", kind + ".png"))
    for name, draw in command_icons().items():
        img = Image.new("RGBA", (16, 16), CLEAR)
        draw(ImageDraw.Draw(img))
        img.save(os.path.join(OUT, "toolbar", name + ".png"))


def command_icons():
    """Toolbar and layer-list commands: page, folder, disk, globe, arrows, eye."""
    def page(d):
        d.polygon([(3, 1), (10, 1), (13, 4), (13, 14), (3, 14)], outline=INK, fill=WHITE)
        d.line([(10, 1), (10, 4), (13, 4)], fill=INK)

    def folder(d):
        d.rectangle([1, 4, 14, 13], outline=INK, fill=(240, 200, 90, 255))
        d.rectangle([1, 2, 6, 4], outline=INK, fill=(240, 200, 90, 255))

    def disk(d):
        d.rectangle([2, 2, 13, 13], outline=INK, fill=BLUE)
        d.rectangle([5, 2, 10, 6], fill=WHITE)

    def globe(d):
        d.ellipse([1, 1, 14, 14], outline=INK, fill=(150, 200, 255, 255))
        d.line([(1, 8), (14, 8)], fill=INK)
        d.ellipse([5, 1, 10, 14], outline=INK)

    def arrow(points):
        return lambda d: d.polygon(points, outline=INK, fill=BLUE)

    def eye(open_):
        def draw(d):
            d.ellipse([1, 4, 14, 11], outline=INK, fill=WHITE)
            if open_:
                d.ellipse([6, 5, 9, 10], fill=INK)
            else:
                d.line([(2, 13), (13, 2)], fill=INK, width=2)
        return draw

    def pencil_page(d):
        page(d)
        d.line([(5, 11), (11, 5)], fill=BLUE, width=2)

    def merge(d):
        d.rectangle([1, 1, 9, 9], outline=INK, fill=WHITE)
        d.rectangle([6, 6, 14, 14], outline=INK, fill=BLUE)

    return {"new": page, "open": folder, "save": disk, "web": globe,
            "undo": arrow([(1, 8), (7, 3), (7, 6), (14, 6), (14, 10), (7, 10), (7, 13)]),
            "redo": arrow([(14, 8), (8, 3), (8, 6), (1, 6), (1, 10), (8, 10), (8, 13)]),
            "up": arrow([(8, 2), (14, 9), (10, 9), (10, 14), (6, 14), (6, 9), (2, 9)]),
            "down": arrow([(8, 14), (14, 7), (10, 7), (10, 2), (6, 2), (6, 7), (2, 7)]),
            "show": eye(True), "hide": eye(False), "rename": pencil_page, "merge": merge}


if __name__ == "__main__":
    splash()
    window_icon()
    cursors()
    toolbar_icons()
