#!/usr/bin/python3
"""A second start with a file while the running editor's close asks to save, with the real
editors under Xvfb and openbox. The start waits for the answer and no second question opens.
Cancel: the close is off, the start hands its file over and ends, and the editor opens the file
(asking first for its own unsaved stroke). No: the editor ends unsaved, and the start becomes
the editor with its file, taking the next start's hand-off.

usage: close_handoff_check.py <tamberly> <screenshot folder>; exits 77 (skipped) when a tool is
missing.
"""
import os
import shutil
import subprocess
import sys
import time

import editor_session
import xvfb_check
from board_drawing import board_on_screen, brush_stroke, shot, xdo
from editor_session import (EXIT_ITEM, click, file_menu_item, message_box_shown, save_as,
                            wait_for)
from quick_save_check import black_pixels
from session_check import read_project


def visible_windows(env, pid):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env,
                           capture_output=True, text=True).stdout
    return set(found.split())


def ask_to_close(env, main, editor, folder, name):
    """File > Exit with unsaved work: the save question shows. Returns the editor's windows
    and the question's window."""
    before = visible_windows(env, editor.pid)
    file_menu_item(env, main, EXIT_ITEM)
    wait_for(lambda: message_box_shown(shot(env, os.path.join(folder, name)), main), 60,
             "no save question at Exit")
    asked = visible_windows(env, editor.pid)
    question = asked - before
    assert len(question) == 1, question
    return asked, question.pop()


def hand_over_while_asked(session, editor, asked, path, folder, name):
    """A start with `path` waits while the question is open, after a few seconds asking the
    user whether to keep waiting (moved aside here), and no second question opens."""
    env = session.env
    start = session.start_copy(path)
    wait_for(lambda: visible_windows(env, start.pid), 60, "the waiting start told nothing")
    for window in visible_windows(env, start.pid):
        xdo(env, "windowmove", window, 0, 0)
    shot(env, os.path.join(folder, name))
    assert start.poll() is None, "the start ended before the question was answered"
    assert visible_windows(env, editor.pid) == asked, "a second question opened"
    return start


def click_answer(env, question, label):
    """The question's three buttons sit centred near its bottom: Yes, No, Cancel."""
    shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", question], env=env,
                           capture_output=True, text=True, check=True).stdout
    g = dict(line.split("=") for line in shell.split())
    dx = {"No": 0, "Cancel": 86}[label]
    click(env, int(g["X"]) + int(g["WIDTH"]) // 2 + dx, int(g["Y"]) + int(g["HEIGHT"]) - 44)


def main(program, folder):
    if xvfb_check.missing_tools():
        return 77
    os.makedirs(folder, exist_ok=True)
    session = editor_session.Session(program)
    env = session.env
    mine, handed = (os.path.join(session.work, n) for n in ("mine.vlp", "handed.vlp"))
    try:
        editor, _, main = session.start_editor()
        _, _, others, _, board = board_on_screen(env, os.path.join(folder, "close_start.png"))
        save_as(env, main, mine)
        shutil.copy(mine, handed)
        brush_stroke(env, board, 26, 1, 12, others)

        asked, question = ask_to_close(env, main, editor, folder, "close_question.png")
        start = hand_over_while_asked(session, editor, asked, handed, folder,
                                      "close_cancel_waiting.png")
        click_answer(env, question, "Cancel")
        wait_for(lambda: start.poll() is not None, 60, "the start never handed over")
        assert start.returncode == 0, start.returncode
        assert editor.poll() is None, "Cancel ended the editor"
        # Opening the handed file asks for the stroke first; Yes saves it into mine.vlp.
        wait_for(lambda: message_box_shown(shot(env, os.path.join(folder, "close_open.png")),
                                           main), 60, "the handed file was not opened")
        xdo(env, "key", "Return")
        wait_for(lambda: black_pixels(read_project(mine)) > 0, 60, "the stroke was not saved")
        time.sleep(1.5)
        opened = shot(env, os.path.join(folder, "close_opened.png"))
        assert editor_session.status_line_shows_success(opened, main), "not loaded"

        brush_stroke(env, board, 30, 1, 12, others)
        kept = os.stat(handed).st_mtime_ns
        asked, question = ask_to_close(env, main, editor, folder, "close_question_again.png")
        start = hand_over_while_asked(session, editor, asked, handed, folder,
                                      "close_no_waiting.png")
        click_answer(env, question, "No")
        wait_for(lambda: editor.poll() is not None, 60, "No did not end the editor")
        assert os.stat(handed).st_mtime_ns == kept, "No saved the stroke"
        xvfb_check.wait_for_main_window(env, start)
        time.sleep(2)
        taken = shot(env, os.path.join(folder, "close_taken_over.png"))
        new_main = xvfb_check.main_window(xvfb_check.window_tree(env))
        assert not message_box_shown(taken, new_main), "the new editor asks something"
        assert start.poll() is None, "the start did not become the editor"
        after = session.start_copy()
        wait_for(lambda: after.poll() is not None, 60, "the next start hung")
        assert after.returncode == 0 and start.poll() is None, "the new editor lost its channel"
        print("ok: a hand-off during the close question waited for Cancel and for No;"
              " screenshots in " + folder)
        return 0
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
