#!/usr/bin/python3
"""A settings file the user cannot read, as a run under sudo leaves it (owned by root, 0600, in
the user's own program folder), with the real editor under Xvfb and openbox: the main window
opens with a message, and Exit leaves the file as it was. Run as root, the editor runs as the
user nobody; run as another user, the file is that user's with no permissions. Then a FIFO in
the file's place: the window opens at once with the message, and Exit leaves the FIFO.

usage: foreign_settings_check.py <tamberly> <screenshot folder>; exits 77 (skipped) when a tool
is missing.
"""
import os
import shutil
import stat
import subprocess
import sys

import editor_session
import xvfb_check
from board_drawing import shot_until, xdo
from editor_session import exit_editor, message_box_shown

NOBODY = 65534
OLD_SETTINGS = b"\x70\x0c\x00\x00" + bytes(3184)


def main(program, folder):
    if xvfb_check.missing_tools() or not shutil.which("setpriv"):
        return 77
    os.makedirs(folder, exist_ok=True)
    session = editor_session.Session(program)
    env = session.env
    settings = os.path.join(session.folder, "settings.dat")
    try:
        with open(settings, "wb") as f:
            f.write(OLD_SETTINGS)
        os.chmod(settings, 0o600 if os.getuid() == 0 else 0)
        command = [session.editor]
        if os.getuid() == 0:
            for path in (session.work, session.folder, session.runtime):
                os.chown(path, NOBODY, NOBODY)
            os.chmod(session.work, 0o755)
            command = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY,
                       "--clear-groups", session.editor]
        editor = subprocess.Popen(command, env=env, cwd=session.folder, stderr=subprocess.PIPE)
        session.processes.append(editor)
        xvfb_check.wait_for_main_window(env, editor)
        main_rect = xvfb_check.main_window(xvfb_check.window_tree(env))
        shot_until(env, os.path.join(folder, "foreign_settings_message.png"),
                   lambda p: message_box_shown(p, main_rect), "no message about the settings file")
        xdo(env, "key", "Return")
        shot_until(env, os.path.join(folder, "foreign_settings_window.png"),
                   lambda p: not message_box_shown(p, main_rect), "the message stayed")
        exit_editor(env, main_rect, editor, "Exit asked or hung")
        assert editor.returncode == 0, (editor.returncode, editor.stderr.read().decode())
        with open(settings, "rb") as f:
            assert f.read() == OLD_SETTINGS, "the settings file was written over"

        os.remove(settings)
        os.mkfifo(settings, 0o666)
        if os.getuid() == 0:
            os.chown(settings, NOBODY, NOBODY)
        editor = subprocess.Popen(command, env=env, cwd=session.folder, stderr=subprocess.PIPE)
        session.processes.append(editor)
        xvfb_check.wait_for_main_window(env, editor)
        shot_until(env, os.path.join(folder, "fifo_settings_message.png"),
                   lambda told: message_box_shown(told, main_rect), "no message about the FIFO")
        xdo(env, "key", "Return")
        shot_until(env, os.path.join(folder, "fifo_settings_answered.png"),
                   lambda answered: not message_box_shown(answered, main_rect),
                   "the message stayed after Return")
        exit_editor(env, main_rect, editor, "Exit asked or hung after the FIFO")
        assert editor.returncode == 0, (editor.returncode, editor.stderr.read().decode())
        assert stat.S_ISFIFO(os.lstat(settings).st_mode), "the FIFO was replaced"
        print("ok: the window opened with a message, and the file or FIFO was left; "
              "screenshots in " + folder)
        return 0
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
