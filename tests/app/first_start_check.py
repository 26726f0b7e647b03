#!/usr/bin/python3
"""A first start of the real editor under Xvfb at a given screen size, then a new project and
Reset All Positions in every image mode: the main window stays maximised, and no tool window
floats over its panels or its board (the tips window, centred over everything, aside); the
custom-format dialog comes up with no border icons.

usage: first_start_check.py <tamberly> <screenshot.png> <width>x<height>; exits 77 (skipped)
when a tool is missing. Each mode's screenshot is saved beside <screenshot.png>.
"""
import subprocess
import sys
import time

from PIL import Image

import xvfb_check
from board_drawing import xdo

TIPS = "Did you know...?"
DIALOG = "Define Custome Format"
# File > New Project > the mode's item, below the main window's top.
MODE_ITEMS = {"Animation": 52, "Tile Set": 73, "Custom": 95, "Sprite Sheet": 31}


def floating_over(windows, main, area):
    """Windows other than the main window and the tips that reach into the main window below
    its toolbars."""
    below_toolbars = (main[0], area[1], main[2], main[1] + main[3] - area[1])
    return {name: r for name, r in windows.items()
            if r != main and name not in (TIPS, DIALOG) and r[3] > 20
            and xvfb_check.overlap(r, below_toolbars, 0)}


def choose_mode(env, main, mode):
    mx, my = main[0], main[1]
    xdo(env, "mousemove", mx + 20, my + 8, "click", "1")
    time.sleep(0.5)
    xdo(env, "mousemove", mx + 60, my + 31)
    time.sleep(0.5)
    xdo(env, "mousemove", mx + 160, my + 31)
    time.sleep(0.5)
    xdo(env, "mousemove", mx + 200, my + MODE_ITEMS[mode])
    time.sleep(0.5)
    xdo(env, "click", "1")
    time.sleep(1.5)


def custom_format_dialog(env):
    found = subprocess.run(["xdotool", "search", "--name", DIALOG], env=env,
                           capture_output=True, text=True).stdout.split()
    assert found, "the custom-format dialog did not open"
    return found[0]


def reset_all_positions(env, main):
    """View > Reset All Positions, found from the menu's end (the items above it follow the
    mode), and Yes."""
    xdo(env, "mousemove", main[0] + 145, main[1] + 8, "click", "1")
    time.sleep(0.5)
    for _ in range(4):  # Zoom Out, Zoom In, Attach Windows, Reset All Positions
        xdo(env, "key", "Up")
    xdo(env, "key", "Return")
    time.sleep(1)
    xdo(env, "key", "Return")  # Yes
    time.sleep(2)


def check_layout(env, screenshot, size, when):
    subprocess.run(["import", "-window", "root", screenshot], env=env, check=True)
    windows = xvfb_check.window_tree(env)
    picture = Image.open(screenshot).convert("RGB")
    main = xvfb_check.main_window(windows)
    mx, my, mw, mh = main
    assert (mw, my + mh) == size, ("main window not maximised", when, main)
    area = xvfb_check.central_area(picture, main)
    assert area[2] > size[0] // 4, ("the board has little room", when, area)
    over = floating_over(windows, main, area)
    assert not over, ("tool windows float over the panels or the board", when, over)
    return main, area


def main(program, screenshot, size):
    if xvfb_check.missing_tools():
        return 77
    width, height = map(int, size.split("x"))
    with xvfb_check.editor_on_display(program, (width, height)) as (env, editor):
        time.sleep(2)
        main_rect, area = check_layout(env, screenshot, (width, height), "first start")
        for mode in MODE_ITEMS:
            choose_mode(env, main_rect, mode)
            if mode == "Custom":
                dialog = custom_format_dialog(env)
                hints = subprocess.run(["xprop", "-id", dialog, "_MOTIF_WM_HINTS"], env=env,
                                       capture_output=True, text=True).stdout
                values = [int(v, 16) for v in hints.split("=")[1].split(",")]
                assert values[0] & 2 and values[2] == 0, ("the window manager decorates it", hints)
                subprocess.run(["import", "-window", "root",
                                screenshot.replace(".png", "-dialog.png")], env=env, check=True)
                # Create, the left button of the dialog's bottom row
                x, y, w, h = xvfb_check.window_tree(env)[DIALOG]
                xdo(env, "mousemove", x + w // 4, y + h - 18, "click", "1")
                time.sleep(1.5)
                assert not subprocess.run(["xdotool", "search", "--onlyvisible", "--name", DIALOG],
                                          env=env, capture_output=True).stdout.split(), \
                    "the custom-format dialog did not create the project"
            shot = screenshot.replace(".png", "-%s.png" % mode.replace(" ", "").lower())
            check_layout(env, shot, (width, height), mode)
            reset_all_positions(env, main_rect)
            _, area = check_layout(env, shot.replace(".png", "-reset.png"), (width, height),
                                   mode + " reset")
        assert editor.poll() is None, editor.stderr.read().decode()
        print("ok: %s, board area %s in sprite-sheet mode after a reset" % (size, area))
        return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
