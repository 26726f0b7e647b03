#!/usr/bin/python3
"""A failure of the real editor, end to end under Xvfb: a fault signal sent to the running
editor is caught, the exception box shows in the crash-UI process, "close application" ends
the editor with exit code 1, and the bug report saved in the program folder names the failure.
Then the same with a bug report file that others may read: the report goes to a new file beside
it, and a message on the screen names that file.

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


def crash_ui_started(session):
    """Waits for the editor's crash-UI process: it starts once start-up is over."""
    wait_for(lambda: len(session.programs_running(crash_ui=True)) > len(session.programs_running()),
             60, "the crash-UI process never started")
    time.sleep(1)  # started is not yet listening


def crash_and_close(session, screenshot=None):
    """Crashes the editor and presses "close application"; returns the editor."""
    editor, _, _ = session.start_editor()
    crash_ui_started(session)
    os.kill(editor.pid, signal.SIGSEGV)
    wait_for(lambda: box_geometry(session.env), 60, "no exception box")
    time.sleep(2)
    if screenshot:
        shot(session.env, screenshot)
    box, width, height = box_geometry(session.env)
    # "close application": the lowest button of the right-hand column.
    xdo(session.env, "mousemove", "--window", box, width - 86, height - 28, "click", "1")
    return editor


def windows_named(env, name):
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % name],
                          env=env, capture_output=True, text=True).stdout.split()


def redirected_report_is_named(session, screenshot):
    report_file = os.path.join(session.folder, "bugreport.txt")
    with open(report_file, "w") as f:
        f.write("not for reports\n")
    os.chmod(report_file, 0o644)
    editor = crash_and_close(session)
    wait_for(lambda: windows_named(session.env, "qelExcept"), 60, "no message named the report")
    time.sleep(1)
    shot(session.env, screenshot.replace(".png", "_redirected.png"))
    made = [name for name in os.listdir(session.folder)
            if name.startswith("bugreport-%d-" % editor.pid) and name.endswith(".txt")]
    assert len(made) == 1, os.listdir(session.folder)
    assert open(report_file).read() == "not for reports\n"
    report = open(os.path.join(session.folder, made[0]), encoding="utf-8").read()
    assert report.count("exception number") == 1, report[:2000]
    xdo(session.env, "windowactivate", "--sync", windows_named(session.env, "qelExcept")[0])
    xdo(session.env, "key", "Return")
    assert editor.wait(60) == 1, "the editor did not end after the message"


def main(program, screenshot):
    if xvfb_check.missing_tools():
        return 77
    session = editor_session.Session(program)
    # The reporter's fault hooks take the signal instead of the sanitizer.
    session.env["ASAN_OPTIONS"] += ":handle_segv=0:handle_sigbus=0"
    try:
        editor = crash_and_close(session, screenshot)
        assert editor.wait(60) == 1, "the editor did not end with the close action's code"
        report_file = os.path.join(session.folder, "bugreport.txt")
        report = open(report_file, encoding="utf-8").read()
        assert "exception class   : QelException" in report, report[:2000]
        # Sent from outside, so named as sent, with this script as the sender.
        assert "Signal SIGSEGV sent by process %d (" % os.getpid() in report, report[:2000]
        assert report.count("exception number") == 1, report[:2000]
        os.remove(report_file)
        redirected_report_is_named(session, screenshot)
    finally:
        session.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
