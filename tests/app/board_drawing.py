"""Shared helpers for driving the real editor's board with xdotool and reading it back from
screenshots."""
import subprocess
import time

from PIL import Image

from xvfb_check import inside, main_window, window_tree

BLACK = (0, 0, 0)
ZOOM = 15


def xdo(env, *args):
    subprocess.run(["xdotool", *map(str, args)], env=env, check=True)
    time.sleep(0.3)


def shot(env, path):
    time.sleep(0.5)
    subprocess.run(["import", "-window", "root", path], env=env, check=True)
    return Image.open(path).convert("RGB")


def shot_until(env, path, condition, what, seconds=60):
    """Screenshots until one meets `condition`, and that one; a loaded machine repaints late."""
    deadline = time.monotonic() + seconds
    while True:
        picture = shot(env, path)
        if condition(picture):
            return picture
        assert time.monotonic() < deadline, what


def turned_black(before, after, area, others):
    """Bounding box and count of the pixels in area (x0, y0, x1, y1), outside the tool windows,
    that are black after and were not before."""
    x0, y0, x1, y1 = area
    xs, ys = [], []
    for y in range(y0, y1):
        for x in range(x0, x1):
            if (after.getpixel((x, y)) == BLACK and before.getpixel((x, y)) != BLACK
                    and not any(inside((x, y), r) for r in others)):
                xs.append(x)
                ys.append(y)
    return ((min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else None), len(xs)


def board_on_screen(env, path):
    """Once the editor has come up: its windows, the main window, the others over it, a
    screenshot saved to `path` and the board found on it. On a loaded machine the docked
    windows may still be settling beside the board for a while."""
    time.sleep(1.5)
    deadline = time.monotonic() + 60
    while True:
        windows = window_tree(env)
        main = main_window(windows)
        others = [r for r in windows.values() if r != main]
        picture = shot(env, path)
        try:
            return windows, main, others, picture, find_board(picture, main, others)
        except AssertionError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.5)


def find_board(picture, main, others, zoom=ZOOM):
    """The board (left, top, right, bottom) on the screen: the two long horizontal black lines
    of its frame, the cell's rows times the zoom apart."""
    mx, my, mw, mh = main
    lines = {}
    for y in range(my, my + mh):
        run = 0
        for x in range(mx, mx + mw + 1):
            if (x < mx + mw and picture.getpixel((x, y)) == BLACK
                    and not any(inside((x, y), r) for r in others)):
                run += 1
            else:
                if run >= 200:
                    lines.setdefault((x - run, x), []).append(y)
                run = 0
    # A tool window may cover a corner of the board: one line of the frame then shows shorter
    # than the other.
    runs = [(y, left, right) for (left, right), ys in lines.items() for y in ys]
    for top, top_left, top_right in runs:
        for bottom, bottom_left, bottom_right in runs:
            shared = min(top_right, bottom_right) - max(top_left, bottom_left)
            if bottom > top and (bottom - top) % zoom == 0 and shared >= 200:
                return (min(top_left, bottom_left), top, max(top_right, bottom_right),
                        bottom + 1)
    raise AssertionError("no board frame on the screen")


def cell_point(board, column, row, zoom=ZOOM):
    """The screen centre of the cell's zoomed pixel (column, row)."""
    left, top = board[0], board[1]
    return left + 1 + column * zoom + zoom // 2, top + 1 + row * zoom + zoom // 2


def brush_stroke(env, board, row, first, last, others):
    """Picks the brush (F1) and drags it along the cell's pixel row from column first to last."""
    (x0, y), (x1, _) = cell_point(board, first, row), cell_point(board, last, row)
    assert not any(inside(p, r) for p in ((x0, y), (x1, y)) for r in others), others
    xdo(env, "mousemove", x0, y)
    xdo(env, "key", "F1")
    xdo(env, "mousedown", 1)
    for x in range(x0, x1 + 1, 10):
        xdo(env, "mousemove", x, y)
    xdo(env, "mousemove", x1, y)
    xdo(env, "mouseup", 1)
