#!/usr/bin/python3
"""Draws on the real editor's board under Xvfb with xdotool and checks the screenshots: a brush
drag paints black exactly the zoomed pixels dragged over, a fill click blackens the rest of the
cell's empty layer, a Shift drag pans the board by the drag's distance and Ctrl with the wheel
zooms in.

usage: xvfb_draw_check.py <tamberly> <screenshot folder>; exits 77 (skipped) when a tool is
missing.
"""
import os
import sys

from board_drawing import (BLACK, board_on_screen, brush_stroke, cell_point, shot, turned_black,
                           xdo)
from xvfb_check import editor_on_display, inside, missing_tools

def main(program, folder):
    if missing_tools():
        return 77
    os.makedirs(folder, exist_ok=True)
    with editor_on_display(program) as (env, editor):
        _, main_rect, others, before, board = board_on_screen(
            env, os.path.join(folder, "draw_before.png"))
        mx, my, mw, mh = main_rect
        left, top, right, bottom = board
        print("board", (left, top, right, bottom))
        area = (left - 100, top - 100, right + 100, bottom + 100)

        def at(column, row):
            return cell_point((left, top), column, row)

        # Brush (F1) in black along pixel row 28 of the cell, below the sample figure.
        brush_stroke(env, (left, top), 28, 1, 20, others)
        stroke = shot(env, os.path.join(folder, "draw_stroke.png"))
        box, _ = turned_black(before, stroke, area, others)
        assert box, "no black stroke on the board"
        # Zoomed pixels 1 to 20 of row 28; the grid line after the last one stays grey.
        expected = (at(1, 28)[0] - 7, at(1, 28)[1] - 7, at(20, 28)[0] + 7, at(20, 28)[1] + 7)
        assert box == expected, ("the stroke is not on the pixels dragged over", box, expected)
        print("stroke", box)

        # Fill (F2) below the stroke: the rest of the cell's empty top layer turns black.
        xdo(env, "key", "F2")
        xdo(env, "mousemove", *at(2, 30))
        xdo(env, "click", 1)
        filled = shot(env, os.path.join(folder, "draw_fill.png"))
        cell, count = turned_black(stroke, filled, area, others)
        # Every pixel of the cell shows black but the first row, which the sprite sheet keeps.
        seen = 0
        for row in range(32):
            for column in range(24):
                point = at(column, row)
                if not any(inside(point, r) for r in others):
                    seen += 1
                    assert (filled.getpixel(point) == BLACK) == (row > 0), (column, row)
        assert seen > 300, seen
        print("filled", cell, count)

        # Shift-drag pans by the drag's distance: the board shows the same picture moved.
        cx, cy = at(12, 29)
        xdo(env, "mousemove", cx, cy)
        xdo(env, "keydown", "shift")
        xdo(env, "mousedown", 1)
        for step in range(1, 5):
            xdo(env, "mousemove", cx - 10 * step, cy - 5 * step)
        xdo(env, "mouseup", 1)
        xdo(env, "keyup", "shift")
        panned = shot(env, os.path.join(folder, "draw_pan.png"))
        x0, y0, x1, y1 = cell
        for y in range(y0, y1, 7):
            for x in range(x0, x1, 7):
                if not any(inside((x - 40, y - 20), r) or inside((x, y), r) for r in others):
                    assert panned.getpixel((x - 40, y - 20)) == filled.getpixel((x, y)), (x, y)
        print("panned by (-40, -20)")

        # Ctrl with the wheel towards the user zooms in: more of the screen is black.
        xdo(env, "keydown", "ctrl")
        xdo(env, "click", 5)
        xdo(env, "keyup", "ctrl")
        zoomed = shot(env, os.path.join(folder, "draw_zoom.png"))
        wide = (max(mx, left - 300), max(my, top - 300), min(mx + mw, right + 300),
                min(my + mh, bottom + 300))
        _, grown = turned_black(before, zoomed, wide, others)
        _, shown = turned_black(before, panned, wide, others)
        assert grown > shown * 1.1, (shown, grown)
        print("zoomed", shown, "->", grown)
        assert editor.poll() is None, editor.stderr.read().decode()
        print("ok: stroke, fill, pan and zoom seen on the screen")
        return 0

if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
