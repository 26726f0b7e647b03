#!/usr/bin/python3
"""View > Reset All Positions in the real editor under Xvfb at 1280x800, after a change to
Animation mode: the main window stays maximised and is painted over its whole frame; after Exit
and a restart it comes back maximised with its docked columns as wide as they were, and restored
to its normal size its title bar is on the screen.

With a screen size, the sequence of modes instead: from a first start, for each of Tile Set,
Animation and Custom a new project, Reset All Positions, Exit and a new start; then a Reset and a
new Sprite Sheet project with its Reset. Every Reset leaves the board at least half the width, and
the last the Sprite Sheet showing its whole sheet; where the Reset in Tile Set mode shows its
pictures whole, the change to Tile Set shows them whole as well.

usage: layout_reset_check.py <tamberly> <screenshot.png> [<width>x<height>]; exits 77 (skipped)
when a tool is missing.
"""
import sys
import time

import editor_session
import first_start_check
import xvfb_check
from board_drawing import shot, xdo
from editor_session import click, exit_editor, wait_for

SIZE = (1280, 800)
ANIMATION_ITEM = (200, 52)  # File > New Project > Animation, below the main window's top
RESET_ITEM = (200, 405)  # View > Reset All Positions
# The Tile Preview picture of a new Tile Set project with its frame.
TILE_PREVIEW = (226, 226)
# The screens where Reset All Positions in Tile Set mode shows the sheet and the Tile Preview
# whole, and so does the change to that mode; on the others the sheet may scroll.
TILE_SET_WHOLE = {(1920, 1080), (1280, 800)}


def new_animation_project(env, main):
    click(env, main[0] + 20, main[1] + 7)
    xdo(env, "mousemove", main[0] + 60, main[1] + 31)
    xdo(env, "mousemove", main[0] + 180, main[1] + 31)
    click(env, main[0] + ANIMATION_ITEM[0], main[1] + ANIMATION_ITEM[1])


def reset_all_positions(env, main):
    click(env, main[0] + 145, main[1] + 7)
    click(env, main[0] + RESET_ITEM[0], main[1] + RESET_ITEM[1])
    xdo(env, "key", "Return")  # Yes
    time.sleep(2)


def unpainted_rows(picture, main, windows):
    """Rows of the main window's bottom strip that are black, outside every other window: the
    part of the frame the window did not paint."""
    x, y, w, h = main
    others = [r for r in windows.values() if r != main]
    black = 0
    for py in range(y + h - 40, y + h, 4):
        points = [(px, py) for px in range(x + w - 200, x + w, 8)
                  if not any(xvfb_check.inside((px, py), r) for r in others)]
        if points and all(picture.getpixel(p) == (0, 0, 0) for p in points):
            black += 1
    return black


def check_settled(env, main, screenshot, what, pictures=()):
    """The main window stays maximised at `main`, the board keeps half the width, and each of
    `pictures` (framed sizes) shows whole."""
    deadline = time.monotonic() + 8
    while True:
        picture = shot(env, screenshot)
        after = xvfb_check.main_window(xvfb_check.window_tree(env))
        area = xvfb_check.central_area(picture, after)
        cut = [size for size in pictures
               if not first_start_check.framed_picture(picture, after, size)]
        if (area[2] >= after[2] // 2 and not cut) or time.monotonic() > deadline:
            break
        time.sleep(0.5)
    assert after == main, ("no longer maximised", what, main, after)
    assert area[2] >= after[2] // 2, ("the board has less than half the width", what, area)
    assert not cut, ("pictures do not show whole", what, cut, screenshot)
    return area


def check_reset(env, main, screenshot, what, pictures=()):
    """Reset All Positions, then `check_settled`."""
    first_start_check.reset_all_positions(env, main)
    return check_settled(env, main, screenshot, what, pictures)


def reset_sequence(program, screenshot, size):
    session = editor_session.Session(program, size)
    try:
        env = session.env
        editor, _, main_rect = session.start_editor()
        check_reset(env, main_rect, screenshot, "first start")
        for mode in ("Tile Set", "Animation", "Custom"):
            exit_editor(env, main_rect, editor, "Exit did not end the editor")
            editor, _, main_rect = session.start_editor()
            first_start_check.choose_mode(env, main_rect, mode)
            if mode == "Custom":
                first_start_check.custom_format_dialog(env)
                for keys in ("4", "2", "16", "16"):
                    xdo(env, "key", "ctrl+a")
                    xdo(env, "type", keys)
                    xdo(env, "key", "Tab")
                xdo(env, "key", "Return")
                time.sleep(1.5)
            pictures = ()
            if mode == "Tile Set" and size in TILE_SET_WHOLE:
                pictures = (first_start_check.SHEETS[mode], TILE_PREVIEW)
            if mode == "Tile Set":
                check_settled(env, main_rect, screenshot.replace(".png", "-change.png"),
                              "to Tile Set", pictures)
            check_reset(env, main_rect, screenshot.replace(".png", "-%s.png" % mode[0]), mode,
                        pictures)
        exit_editor(env, main_rect, editor, "Exit did not end the editor")
        editor, _, main_rect = session.start_editor()
        check_reset(env, main_rect, screenshot.replace(".png", "-again.png"), "after Custom")
        first_start_check.choose_mode(env, main_rect, "Sprite Sheet")
        area = check_reset(env, main_rect, screenshot, "Sprite Sheet after Custom",
                           [first_start_check.SHEETS["Sprite Sheet"]])
        assert editor.poll() is None, editor.stderr.read().decode()
        print("ok: %s, every reset leaves the board %s" % (size, area))
        return 0
    finally:
        session.close()


def main(program, screenshot, size=None):
    if xvfb_check.missing_tools():
        return 77
    if size:
        return reset_sequence(program, screenshot, tuple(map(int, size.split("x"))))
    session = editor_session.Session(program, SIZE)
    try:
        env = session.env
        editor, _, main_rect = session.start_editor()
        new_animation_project(env, main_rect)
        reset_all_positions(env, main_rect)
        picture = shot(env, screenshot)
        windows = xvfb_check.window_tree(env)
        after = xvfb_check.main_window(windows)
        assert after == main_rect, ("no longer maximised", main_rect, after)
        assert unpainted_rows(picture, after, windows) == 0, \
            ("the main window paints only part of its frame", screenshot)

        board = xvfb_check.central_area(picture, after)
        exit_editor(env, main_rect, editor, "Exit did not end the editor")
        editor, windows, again = session.start_editor()
        assert again == main_rect, ("not maximised after the restart", main_rect, again)
        # The docked columns come back as wide as they were: the board's area is where it was.
        board_again = xvfb_check.central_area(shot(env, screenshot.replace(".png", "-again.png")),
                                              again)
        assert board_again == board, ("the docked columns changed", board, board_again)
        # Double-clicking the title bar restores the normal size: 800 x 600 at the top left, as
        # tall as the docked windows need at the least.
        xdo(env, "mousemove", SIZE[0] // 2, max(again[1] // 2, 2), "click", "--repeat", "2",
            "--delay", "80", "1")
        wait_for(lambda: xvfb_check.main_window(xvfb_check.window_tree(env)) != again, 60,
                 "the double click did not restore the main window")
        time.sleep(1)  # the window manager may still be placing it
        restored = xvfb_check.main_window(xvfb_check.window_tree(env))
        shot(env, screenshot.replace(".png", "-restored.png"))
        assert restored[2] == 800 and 600 <= restored[3] < again[3], ("restored size", restored)
        assert restored[1] >= 15, ("the title bar is above the screen", restored)
        assert editor.poll() is None, editor.stderr.read().decode()
        print("ok: reset keeps %s maximised; restored to %s" % (main_rect, restored))
        return 0
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
