#!/usr/bin/python3
"""Picks colours with the mouse in the real editor under Xvfb and paints with them: a click in
the Color Select field, then a fast diagonal drag on the board (one mouse report from its start
to its end) must leave an unbroken line of that colour; a click in the Color Shading chart, then
a second drag, a line of the swatch's colour. The screenshots stay in the output folder.

usage: xvfb_color_pick_check.py <tamberly> <screenshot folder>; exits 77 (skipped) when a tool
is missing.
"""
import os
import sys

from board_drawing import board_on_screen, cell_point, shot, xdo
from xvfb_check import editor_on_display, inside, missing_tools


def colourful(rgb):
    return max(rgb) - min(rgb) > 100


def color_select_field(picture, main, others):
    """The Color Select field docked in the main window: the rows that hold an unbroken ramp of
    strongly coloured pixels at least 200 wide (the hue field); returns its bounding box."""
    x0, y0, w, h = main
    rows = []
    for y in range(y0, y0 + h, 2):
        run = []
        for x in range(x0, x0 + w):
            if colourful(picture.getpixel((x, y))) and not any(inside((x, y), r) for r in others):
                run.append(x)
                continue
            if len(run) >= 200 and len({picture.getpixel((rx, y)) for rx in run}) > 50:
                rows.append((run[0], y, run[-1]))
            run = []
    assert rows, "no hue field in the Color Select window"
    return rows[0][0], rows[0][1], rows[0][2], rows[-1][1]


def shading_chart(picture, main, board):
    """The top-left corner of the Color Shading chart docked in the main window, outside the
    board: the corner of its black frame (the window may show less than the whole chart)."""
    x0, y0, w, h = main
    left, top, right, bottom = board
    for y in range(y0, y0 + h - 60):
        for x in range(x0, x0 + w - 150):
            if left - 160 <= x <= right and top - 70 <= y <= bottom:
                continue
            if all(picture.getpixel((x + i, y)) == (0, 0, 0) for i in range(0, 150, 10)) and \
                    all(picture.getpixel((x, y + i)) == (0, 0, 0) for i in range(0, 60, 10)):
                return x, y
    raise AssertionError("no shading chart in its window")


def drag_diagonal(env, board, first, count):
    """Presses the brush on the board's pixel `first`, moves the mouse in one jump `count`
    pixels down and right, and lets go there."""
    x0, y0 = cell_point(board, *first)
    x1, y1 = cell_point(board, first[0] + count, first[1] + count)
    xdo(env, "key", "F1")
    xdo(env, "mousemove", x0, y0)
    xdo(env, "mousedown", 1)
    xdo(env, "mousemove", x1, y1)
    xdo(env, "mouseup", 1)


def check_line(picture, board, first, count, colour, others):
    seen = 0
    for i in range(count + 1):
        point = cell_point(board, first[0] + i, first[1] + i)
        if not any(inside(point, r) for r in others):
            seen += 1
            assert picture.getpixel(point) == colour, ("gap in the line", i, point,
                                                       picture.getpixel(point), colour)
    assert seen > count // 2, seen


def paint_with_colour_at(env, point, board, first, colour, path, others):
    """Clicks `point` to take its colour, drags the brush down the diagonal from `first` and
    checks the line painted in `colour` on a screenshot saved to `path`, which it returns."""
    xdo(env, "mousemove", *point)
    xdo(env, "click", 1)
    drag_diagonal(env, board, first, 11)
    picture = shot(env, path)
    check_line(picture, board, first, 11, colour, others)
    return picture


def main(program, folder):
    if missing_tools():
        return 77
    os.makedirs(folder, exist_ok=True)
    with editor_on_display(program) as (env, editor):
        windows, main_rect, others, before, board = board_on_screen(
            env, os.path.join(folder, "pick_before.png"))
        print("board", board)

        # A click in the Color Select field takes the colour under the mouse.
        covering = [r for r in windows.values() if r != main_rect]
        fx0, fy0, fx1, fy1 = color_select_field(before, main_rect, covering)
        print("hue field", (fx0, fy0, fx1, fy1))
        pick = (fx0 + (fx1 - fx0) // 3, fy0 + 6)
        assert not any(inside(pick, r) for r in covering), pick
        picked = before.getpixel(pick)
        assert colourful(picked), picked
        first = (1, 20)
        after_field = paint_with_colour_at(env, pick, board, first, picked,
                                           os.path.join(folder, "pick_field_stroke.png"), others)
        print("field colour", picked, "painted along the diagonal")

        # A click on a swatch of the Color Shading chart, now shades of the picked colour.
        sx, sy = shading_chart(after_field, main_rect, board)
        swatch = (sx + 1 + 5 * 15 + 7, sy + 1 + 2 * 15 + 7)
        shade = after_field.getpixel(swatch)
        assert shade != picked and shade != (255, 255, 255), shade
        second = (12, 20)
        after_shading = paint_with_colour_at(
            env, swatch, board, second, shade, os.path.join(folder, "pick_shading_stroke.png"),
            others)
        check_line(after_shading, board, first, 11, picked, others)
        print("shading colour", shade, "painted along the second diagonal")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
