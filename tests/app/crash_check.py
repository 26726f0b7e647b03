#!/usr/bin/python3
"""A failure of the real editor, end to end under Xvfb: a fault signal sent to the running
editor is caught, the exception box shows in the crash-UI process, "close application" ends
the editor with exit code 1, and the bug report saved in the program folder names the failure.

usage: crash_check.py <tamberly> <screenshot.png>; exits 77 (skipped) when Xvfb is missing.
"""
import os
import signal
import subprocess
import sys
import time

import editor_session
import xvfb_check
from board_drawing import shot, xdo
from editor_session import wait_for

BOX_TITLE = "tamberly"


def box_geometry(env):
    """The exception box's window and its width and height, or None while it is not shown."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % BOX_TITLE],
                           env=env, capture_output=True, text=True).stdout.split()
    if not found:
        return None
    shape = subprocess.run(["xdotool", "getwindowgeometry", "--shell", found[-1]], env=env,
                           capture_output=True, text=True).stdout
    values = dict(line.split("=") for line in shape.split())
    return found[-1], int(values["WIDTH"]), int(values["HEIGHT"])


def main(program, screenshot):
    if xvfb_check.missing_tools():
        return 77
    session = editor_session.Session(program)
    # The reporter's fault hooks take the signal instead of the sanitizer.
    session.env["ASAN_OPTIONS"] += ":handle_segv=0:handle_sigbus=0"
    try:
        editor, _, _ = session.start_editor()
        time.sleep(3)  # the crash-UI process starts once start-up is over
        os.kill(editor.pid, signal.SIGSEGV)
        wait_for(lambda: box_geometry(session.env), 60, "no exception box")
        time.sleep(2)
        shot(session.env, screenshot)
        box, width, height = box_geometry(session.env)
        # "close application": the lowest button of the right-hand column.
        xdo(session.env, "mousemove", "--window", box, width - 86, height - 28, "click", "1")
        assert editor.wait(60) == 1, "the editor did not end with the close action's code"
        report = open(os.path.join(session.folder, "bugreport.txt"), encoding="utf-8").read()
        assert "exception class   : QelException" in report, report[:2000]
        # Sent from outside, so named as sent, with this script as the sender.
        assert "Signal SIGSEGV sent by process %d (" % os.getpid() in report, report[:2000]
        assert report.count("exception number") == 1, report[:2000]
    finally:
        session.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
