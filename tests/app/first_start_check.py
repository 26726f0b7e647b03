#!/usr/bin/python3
"""A first start of the real editor under Xvfb at a given screen size, then a new project and
Reset All Positions in every image mode: the main window stays maximised, the board keeps half
its width, no tool window floats over its panels or its board (the tips window, centred over
everything, aside), and the Sprite Sheet window shows its whole sheet where its column can be
widened for it; the custom-format dialog comes up with no border icons and with the keys, which
fill it in and create the project with Enter.

usage: first_start_check.py <tamberly> <screenshot.png> <width>x<height>; exits 77 (skipped)
when a tool is missing. Each mode's screenshot is saved beside <screenshot.png>.
"""
import subprocess
import sys
import time

from PIL import Image

import xvfb_check
from board_drawing import xdo
from editor_session import wait_for

TIPS = "Did you know...?"
DIALOG = "Define Custome Format"
# File > New Project > the mode's item, below the main window's top.
MODE_ITEMS = {"Animation": 52, "Tile Set": 73, "Custom": 95, "Sprite Sheet": 31}
# The sheet picture of each mode with its frame; the custom one is typed into the dialog.
SHEETS = {"Animation": (227, 227), "Tile Set": (386, 386), "Custom": (74, 130),
          "Sprite Sheet": (74, 130)}
CUSTOM_KEYS = ["3", "4", "24", "32"]
# Where a sheet wider than the first start's column, with the other columns at their least,
# would take the board below half the width: there it scrolls.
SHEET_SCROLLS = {(1024, 768): {"Tile Set", "Tile Set reset"},
                 (1280, 800): {"Animation", "Animation reset"}}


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


def framed_picture(picture, main, size):
    """The top-left corner of a black frame of exactly `size` in the main window: a picture shown
    whole (one that scrolls shows only part of its frame); None when there is none."""
    width, height = size
    mx, my, mw, mh = main
    black = (0, 0, 0)
    pixels = picture.load()
    for y in range(my, my + mh - height + 1):
        run = 0
        for x in range(mx, mx + mw):
            run = run + 1 if pixels[x, y] == black else 0
            if run != width:
                continue
            left = x - width + 1
            if (x + 1 >= mx + mw or pixels[x + 1, y] != black) and \
                    all(pixels[left, y + i] == black and pixels[x, y + i] == black
                        for i in range(0, height, 3)) and \
                    all(pixels[left + i, y + height - 1] == black for i in range(0, width, 3)) and \
                    pixels[left, y + height - 1] == black and pixels[x, y + height - 1] == black:
                return left, y
    return None


def active_window_name(env):
    return subprocess.run(["xdotool", "getactivewindow", "getwindowname"], env=env,
                          capture_output=True, text=True).stdout.strip()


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


def settled_screenshot(env, screenshot, mode, whole):
    """A screenshot once the Sprite Sheet shows its whole sheet (the docked windows take their
    sizes once the main window has its own), or after a minute (a loaded machine)."""
    deadline = time.monotonic() + 60
    while True:
        subprocess.run(["import", "-window", "root", screenshot], env=env, check=True)
        windows = xvfb_check.window_tree(env)
        picture = Image.open(screenshot).convert("RGB")
        main = xvfb_check.main_window(windows)
        if not whole or framed_picture(picture, main, SHEETS[mode]) or \
                time.monotonic() > deadline:
            return windows, picture, main
        time.sleep(0.5)


def check_layout(env, screenshot, size, when, mode="Sprite Sheet"):
    whole = when not in SHEET_SCROLLS.get(size, ())
    windows, picture, main = settled_screenshot(env, screenshot, mode, whole)
    mx, my, mw, mh = main
    assert (mw, my + mh) == size, ("main window not maximised", when, main)
    area = xvfb_check.central_area(picture, main)
    assert area[2] >= mw // 2, ("the board has less than half the width", when, area)
    over = floating_over(windows, main, area)
    assert not over, ("tool windows float over the panels or the board", when, over)
    if whole:
        assert framed_picture(picture, main, SHEETS[mode]), \
            ("the Sprite Sheet does not show its whole sheet", when, screenshot)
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
                assert active_window_name(env) == DIALOG, \
                    ("the dialog does not have the keys", active_window_name(env))
                # Frame counts and size typed in, Enter pressing Create.
                for keys in CUSTOM_KEYS:
                    xdo(env, "key", "ctrl+a")
                    xdo(env, "type", keys)
                    xdo(env, "key", "Tab")
                xdo(env, "key", "Return")
                wait_for(lambda: not subprocess.run(
                    ["xdotool", "search", "--onlyvisible", "--name", DIALOG], env=env,
                    capture_output=True).stdout.split(), 60,
                    "the custom-format dialog did not create the project")
            shot = screenshot.replace(".png", "-%s.png" % mode.replace(" ", "").lower())
            check_layout(env, shot, (width, height), mode, mode)
            reset_all_positions(env, main_rect)
            _, area = check_layout(env, shot.replace(".png", "-reset.png"), (width, height),
                                   mode + " reset", mode)
        assert editor.poll() is None, editor.stderr.read().decode()
        print("ok: %s, board area %s in sprite-sheet mode after a reset" % (size, area))
        return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
