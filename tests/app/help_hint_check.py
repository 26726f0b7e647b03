#!/usr/bin/python3
"""The "Press ESC for Help" hint of the real editor under Xvfb: none over the windows that come
up under a pointer that has not moved (the tips over everything, the docked windows), and one at
the top right of a docked window once the pointer has moved over it and rested.

usage: help_hint_check.py <tamberly> <screenshot.png>; exits 77 (skipped) when a tool is missing.
"""
import subprocess
import sys
import time

from PIL import Image

import xvfb_check
from board_drawing import xdo

HINT = (0xCC, 0xD6, 0xF0)  # the hint's ground
REST = 4  # seconds: twice the rest after which the hint shows


def hint_pixels(env, screenshot):
    subprocess.run(["import", "-window", "root", screenshot], env=env, check=True)
    return sum(1 for p in Image.open(screenshot).convert("RGB").getdata() if p == HINT)


def main(program, screenshot):
    if xvfb_check.missing_tools():
        return 77
    with xvfb_check.editor_on_display(program) as (env, editor):
        # The pointer rests where the display put it, under the tips and the main window.
        time.sleep(2 + REST)
        still = screenshot.replace(".png", "-still.png")
        assert hint_pixels(env, still) == 0, ("a hint under a pointer that never moved", still)

        main_rect = xvfb_check.main_window(xvfb_check.window_tree(env))
        x, y = main_rect[0] + 60, main_rect[1] + main_rect[3] // 3  # a docked window, left
        for step in range(5):
            xdo(env, "mousemove", x + 4 * step, y)
            time.sleep(0.1)
        # A loaded machine shows it late: wait for it.
        deadline = time.monotonic() + 60
        while hint_pixels(env, screenshot) <= 500:
            assert time.monotonic() < deadline, ("no hint after a move and a rest", screenshot)
            time.sleep(0.5)
        assert editor.poll() is None, editor.stderr.read().decode()
        print("ok: no hint under a still pointer; the hint after a move and a rest")
        return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
