#!/usr/bin/python3
"""A first start of the real editor under Xvfb at a given screen size: the default layout leaves
the menu bar, both toolbars and the middle of the board uncovered, and the custom-format dialog
comes up with no border icons.

usage: first_start_check.py <tamberly> <screenshot.png> <width>x<height>; exits 77 (skipped)
when a tool is missing.
"""
import subprocess
import sys
import time

from PIL import Image

import xvfb_check

BOARD_GREY = (128, 128, 128)


def grey(pixel):
    return all(abs(c - g) <= 3 for c, g in zip(pixel, BOARD_GREY))


def covers(rect, point):
    return xvfb_check.inside(point, rect)


def board_area(picture, main):
    """The central area's rect: its top is the first board-grey pixel below the toolbars at the
    main window's right edge, its left the first board-grey pixel of that row."""
    mx, my, mw, mh = main
    x = mx + mw - 3
    top = next((y for y in range(my, my + mh) if grey(picture.getpixel((x, y)))), None)
    assert top is not None and top < my + 150, ("no board below the toolbars", top)
    row = top + 3
    left = next(x for x in range(mx, mx + mw) if grey(picture.getpixel((x, row))))
    return left, top, mx + mw - left, my + mh - top


def custom_format_dialog(env, main):
    """Opens File > New Project > Custom... with the mouse; returns the dialog's window id."""
    mx, my = main[0], main[1]
    for x, y in [(20, 8), (60, 31), (160, 31), (200, 95)]:
        subprocess.run(["xdotool", "mousemove", str(mx + x), str(my + y)], env=env, check=True)
        time.sleep(0.3)
        if (x, y) in [(20, 8), (200, 95)]:
            subprocess.run(["xdotool", "click", "1"], env=env, check=True)
            time.sleep(0.5)
    found = subprocess.run(["xdotool", "search", "--name", "Define Custome Format"], env=env,
                           capture_output=True, text=True).stdout.split()
    assert found, "the custom-format dialog did not open"
    return found[0]


def main(program, screenshot, size):
    if xvfb_check.missing_tools():
        return 77
    width, height = map(int, size.split("x"))
    with xvfb_check.editor_on_display(program, (width, height)) as (env, editor):
        time.sleep(2)
        subprocess.run(["import", "-window", "root", screenshot], env=env, check=True)
        windows = xvfb_check.window_tree(env)
        picture = Image.open(screenshot).convert("RGB")
        main_rect = xvfb_check.main_window(windows)
        mx, my, mw, mh = main_rect
        assert (mw, my + mh) == (width, height), ("main window not maximised", main_rect)

        # The tips window is centred on the screen, and the help hint is a small label: the
        # layout's tool windows are the rest.
        layout = {name: r for name, r in windows.items()
                  if r != main_rect and name != "Did you know...?" and r[3] > 20}
        bx, by, bw, bh = board_area(picture, main_rect)
        above_board = (mx, my, mw, by - my)
        for name, rect in layout.items():
            assert not xvfb_check.overlap(rect, above_board, 0), \
                ("covers the menu bar or the toolbars", name, rect, above_board)
        centre = (bx + bw // 2, by + bh // 2)
        for name, rect in layout.items():
            near = [(centre[0] + dx, centre[1] + dy) for dx in (-40, 40) for dy in (-40, 40)]
            assert not any(covers(rect, p) for p in near + [centre]), \
                ("covers the board's middle", name, rect, centre)
        # One row of the layout keeps to the windows' real widths.
        tops = sorted(layout.values())
        for a in tops:
            for b in tops:
                if a != b and a[1] == b[1] and a[0] < b[0]:
                    assert a[0] + a[2] <= b[0] + 1, ("windows of a row overlap", a, b)

        dialog = custom_format_dialog(env, main_rect)
        hints = subprocess.run(["xprop", "-id", dialog, "_MOTIF_WM_HINTS"], env=env,
                               capture_output=True, text=True).stdout
        values = [int(v, 16) for v in hints.split("=")[1].split(",")]
        assert values[0] & 2 and values[2] == 0, ("the window manager decorates it", hints)
        subprocess.run(["import", "-window", "root", screenshot.replace(".png", "-dialog.png")],
                       env=env, check=True)
        assert editor.poll() is None, editor.stderr.read().decode()
        print("ok: %s, board area %s, %d windows" % (size, (bx, by, bw, bh), len(layout)))
        return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
