#!/usr/bin/python3
"""A session of edits with the real editor under Xvfb and openbox, driven by xdotool: a brush
stroke of one press, one long jump and a release is undone with one Ctrl+Z per mouse report;
Layer > Rename Layer from the menu bar takes the typed name; File > Exit then asks to save
(Cancel keeps the editor running); File > Save writes the new name, and Exit closes without a
question.

usage: xvfb_edits_check.py <tamberly> <screenshot folder>; exits 77 (skipped) when a tool is
missing.
"""
import os
import sys
import time

import editor_session
import xvfb_check
from board_drawing import BLACK, board_on_screen, cell_point, shot, shot_until, xdo
from editor_session import (EXIT_ITEM, SAVE_ITEM, click, exit_editor, file_menu_item,
                            message_box_shown, save_as, wait_for)
from session_check import read_project

LAYER_MENU, RENAME_ITEM = (99, 7), 51  # below the main window's top
ROW, FIRST, LAST = 28, 1, 20


def stroke_pixels(picture, board):
    return [picture.getpixel(cell_point(board, c, ROW)) == BLACK for c in range(FIRST, LAST + 1)]


def main(program, folder):
    if xvfb_check.missing_tools():
        return 77
    os.makedirs(folder, exist_ok=True)
    session = editor_session.Session(program)
    env = session.env
    project = os.path.join(session.work, "edits.vlp")
    try:
        editor, windows, main = session.start_editor()
        _, _, others, _, board = board_on_screen(env, os.path.join(folder, "edits_start.png"))
        save_as(env, main, project)

        # Three mouse reports: the press, one jump across the row, the release there.
        (x0, y), (x1, _) = cell_point(board, FIRST, ROW), cell_point(board, LAST, ROW)
        assert not any(xvfb_check.inside(p, r) for p in ((x0, y), (x1, y)) for r in others)
        xdo(env, "mousemove", x0, y)
        xdo(env, "key", "F1")
        xdo(env, "mousedown", 1)
        xdo(env, "mousemove", x1, y)
        xdo(env, "mouseup", 1)
        shot_until(env, os.path.join(folder, "edits_stroke.png"),
                   lambda p: all(stroke_pixels(p, board)), "the stroke is not drawn")
        xdo(env, "key", "ctrl+z")
        shot_until(env, os.path.join(folder, "edits_undo1.png"),
                   lambda p: stroke_pixels(p, board) == [True] + [False] * (LAST - FIRST),
                   "one undo takes the jump")
        xdo(env, "key", "ctrl+z")
        shot_until(env, os.path.join(folder, "edits_undo2.png"),
                   lambda p: not any(stroke_pixels(p, board)), "the second takes the press")

        click(env, main[0] + LAYER_MENU[0], main[1] + LAYER_MENU[1])
        click(env, main[0] + LAYER_MENU[0] + 40, main[1] + RENAME_ITEM)
        time.sleep(1.5)  # longer than the focus watch of the name panel
        shot(env, os.path.join(folder, "edits_rename.png"))
        xdo(env, "type", "--delay", "40", "Hero")
        xdo(env, "key", "Return")

        file_menu_item(env, main, EXIT_ITEM)
        asked = shot_until(env, os.path.join(folder, "edits_exit_question.png"),
                           lambda p: editor.poll() is not None or message_box_shown(p, main),
                           "no save question on the screen")
        assert editor.poll() is None, "Exit closed without asking"
        assert message_box_shown(asked, main), "no save question on the screen"
        xdo(env, "key", "Escape")  # Cancel
        time.sleep(1)
        assert editor.poll() is None, "Cancel closed the editor"
        assert read_project(project)["layers"][0][0] == "Layer"

        before = os.stat(project).st_mtime_ns
        file_menu_item(env, main, SAVE_ITEM)
        wait_for(lambda: os.stat(project).st_mtime_ns != before, 60, "Save did not write")
        names = [name for name, _, _ in read_project(project)["layers"]]
        assert names == ["Hero", "Coat", "Outline"], names
        exit_editor(env, main, editor, "Exit after Save asked or hung")
        print("ok: one undo per mouse report, rename from the menu bar, the save question;"
              " screenshots in " + folder)
        return 0
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
