#!/usr/bin/python3
"""The terminal's signals with the real editor under Xvfb and openbox: with an unsaved stroke on
the board, SIGHUP (the terminal closed) and SIGINT (Ctrl+C there) each bring the save question
as a close does, and Cancel keeps the editor running with its stroke; after SIGINT, No ends it.
Started under nohup with SIGINT ignored too (a script's background job), the editor keeps
running through both, and SIGTERM still asks.

usage: signal_close_check.py <tamberly> <screenshot folder>; exits 77 (skipped) when a tool is
missing.
"""
import os
import signal
import subprocess
import sys
import time

import editor_session
import xvfb_check
from board_drawing import BLACK, board_on_screen, brush_stroke, cell_point, shot, shot_until, xdo
from editor_session import message_box_shown, wait_for

ROW, FIRST, LAST = 28, 1, 20


def stroke_shown(picture, board):
    return all(picture.getpixel(cell_point(board, c, ROW)) == BLACK for c in range(FIRST, LAST + 1))


def main(program, folder):
    if xvfb_check.missing_tools():
        return 77
    os.makedirs(folder, exist_ok=True)
    session = editor_session.Session(program)
    env = session.env
    try:
        editor, _, main_rect = session.start_editor()
        _, _, others, _, board = board_on_screen(env, os.path.join(folder, "signal_start.png"))
        brush_stroke(env, board, ROW, FIRST, LAST, others)
        for name in ("SIGHUP", "SIGINT"):
            os.kill(editor.pid, getattr(signal, name))
            asked = shot_until(env, os.path.join(folder, "signal_%s_question.png" % name),
                               lambda p: (editor.poll() is not None
                                          or message_box_shown(p, main_rect)),
                               "no save question after " + name)
            assert editor.poll() is None, name + " ended the editor without a question"
            assert message_box_shown(asked, main_rect), "no save question after " + name
            xdo(env, "key", "Escape")  # Cancel
            kept = shot_until(env, os.path.join(folder, "signal_%s_cancelled.png" % name),
                              lambda p: (editor.poll() is not None
                                         or not message_box_shown(p, main_rect)),
                              "the question stayed")
            time.sleep(1)
            assert editor.poll() is None, "Cancel after %s ended the editor" % name
            assert not message_box_shown(kept, main_rect), "the question stayed"
            assert stroke_shown(kept, board), "the stroke is gone after " + name
        os.kill(editor.pid, signal.SIGINT)
        shot_until(env, os.path.join(folder, "signal_last_question.png"),
                   lambda p: message_box_shown(p, main_rect), "no save question for No")
        xdo(env, "key", "alt+n")  # No: close without saving
        wait_for(lambda: editor.poll() is not None, 60, "No after SIGINT did not close")
        assert editor.returncode == 0, editor.returncode

        started = subprocess.Popen(
            ["nohup", session.editor], env=env, cwd=session.folder, stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
            preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_IGN))
        session.processes.append(started)
        xvfb_check.wait_for_main_window(env, started)
        time.sleep(2)
        _, main_rect, others, _, board = board_on_screen(
            env, os.path.join(folder, "nohup_start.png"))
        brush_stroke(env, board, ROW, FIRST, LAST, others)
        for name in ("SIGHUP", "SIGINT"):
            os.kill(started.pid, getattr(signal, name))
        time.sleep(1.5)
        kept = shot(env, os.path.join(folder, "nohup_signals_ignored.png"))
        assert started.poll() is None, "an ignored signal ended the editor"
        assert not message_box_shown(kept, main_rect), "an ignored signal asked to save"
        assert stroke_shown(kept, board), "the stroke is gone"
        os.kill(started.pid, signal.SIGTERM)
        shot_until(env, os.path.join(folder, "nohup_SIGTERM_question.png"),
                   lambda asked: message_box_shown(asked, main_rect),
                   "no save question after SIGTERM")
        xdo(env, "key", "alt+n")
        wait_for(lambda: started.poll() is not None, 60, "No after SIGTERM did not close")
        assert started.returncode == 0, started.returncode
        print("ok: SIGHUP and SIGINT ask to save, Cancel keeps the editor, and they stay ignored "
              "under nohup; screenshots in "
              + folder)
        return 0
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
