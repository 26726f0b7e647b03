#!/usr/bin/python3
"""Save after Save As with the real editor under Xvfb and openbox: on a new project the
toolbar's Save button asks for a name (Save As); after a second stroke Ctrl+S writes the file,
which then holds both strokes, and Exit closes without a question.

usage: quick_save_check.py <tamberly> <screenshot folder>; exits 77 (skipped) when a tool is
missing.
"""
import os
import sys

import editor_session
import xvfb_check
from board_drawing import board_on_screen, brush_stroke, shot, xdo
from editor_session import click, exit_editor, wait_for
from session_check import read_project

# The navigation bar's Save button, second after Open, below the main window's top.
SAVE_BUTTON = (48, 33)
FIRST, LAST = 1, 12  # left of the tips window


def black_pixels(project):
    """Opaque black pixels of the current layer in the saved file."""
    layers, current = project["layers"], project["current"]
    pixels = layers[current][1]
    return sum(1 for i in range(0, len(pixels), 4) if pixels[i:i + 4] == b"\0\0\0\xff")


def main(program, folder):
    if xvfb_check.missing_tools():
        return 77
    os.makedirs(folder, exist_ok=True)
    session = editor_session.Session(program)
    env = session.env
    project = os.path.join(session.work, "quick.vlp")
    try:
        editor, _, main = session.start_editor()
        _, _, others, _, board = board_on_screen(env, os.path.join(folder, "quick_start.png"))
        brush_stroke(env, board, 26, FIRST, LAST, others)

        click(env, main[0] + SAVE_BUTTON[0], main[1] + SAVE_BUTTON[1])
        shot(env, os.path.join(folder, "quick_save_as_dialog.png"))
        xdo(env, "key", "ctrl+a")
        xdo(env, "type", "--delay", "20", project[:-4])
        xdo(env, "key", "Return")
        wait_for(lambda: os.path.exists(project), 60, "the toolbar's Save wrote nothing")
        first = black_pixels(read_project(project))
        assert first >= LAST - FIRST + 1, first

        brush_stroke(env, board, 30, FIRST, LAST, others)
        shot(env, os.path.join(folder, "quick_second_stroke.png"))
        before = os.stat(project).st_mtime_ns
        xdo(env, "key", "ctrl+s")
        wait_for(lambda: os.stat(project).st_mtime_ns != before, 60, "Ctrl+S did not save")
        second = black_pixels(read_project(project))
        assert second >= first + LAST - FIRST + 1, (first, second)
        shot(env, os.path.join(folder, "quick_saved.png"))
        exit_editor(env, main, editor, "Exit after Ctrl+S asked or hung")
        print("ok: Save As from the toolbar, then Ctrl+S wrote the second stroke (%d then %d"
              " black pixels); screenshots in %s" % (first, second, folder))
        return 0
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
