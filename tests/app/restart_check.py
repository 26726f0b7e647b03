#!/usr/bin/python3
"""A restart after a self-update, end to end with the real editor under Xvfb, driven by xdotool.

A copy of the editor runs from a program folder of its own, its web service being the stand-in
on 127.0.0.1. The update on start downloads a new program file (the editor with bytes appended,
so that its digest differs and it still runs), the updater swaps it in and the "New Version
Available" window shows. Help > Update... runs again (nothing new) and its statistics post is
held open, so the old copy is in its last wait when Restart has started the new one. Then: the
old copy has ended (killed by the new one, or by itself once it refused it), the new one runs
the swapped-in file from the recorded path, owns the hand-off socket, and a further start hands
a project over to it.

usage: restart_check.py <tamberly> <screenshot.png>; exits 77 (skipped) when Xvfb is missing.
"""
import hashlib
import json
import os
import re
import signal
import socket
import struct
import subprocess
import sys
import time
import urllib.request

import editor_session
import xvfb_check
from board_drawing import shot, xdo
from editor_session import (SAVE_ITEM, click, file_menu_item, press_until, save_as,
                            status_line_shows_success, wait_for)

HERE = os.path.dirname(os.path.abspath(__file__))
SERVICE = os.path.join(HERE, "..", "web", "stand_in_service.py")
UPDATER_PASSWORD = "restart-check"
HAND_OFF_ID = 0xDE3F1DAC
NEW_VERSION_TITLE = "New Version Available"


def md5(path):
    with open(path, "rb") as f:
        return hashlib.file_digest(f, "md5").hexdigest()


class Service:
    """The stand-in web service serving `files_folder` to the updater."""

    def __init__(self, files_folder):
        self.process = subprocess.Popen(
            [sys.executable, SERVICE, "--api-key", "restart-key", "--updater-password",
             UPDATER_PASSWORD, "--files", files_folder, "--deadline", "110"],
            stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        assert line.startswith("PORT "), line
        self.port = int(line.split()[1])

    def get(self, path):
        with urllib.request.urlopen("http://127.0.0.1:%d%s" % (self.port, path), timeout=10) as r:
            return r.read()

    def log(self):
        return [json.loads(line) for line in self.get("/log").splitlines()]


def requests_to(service, path):
    return [e for e in service.log() if e["path"] == "/software/tm/" + path]


def updater_files(work, program):
    """The updater's folder of the service: the new program file and the list naming it."""
    folder = os.path.join(work, "service")
    os.makedirs(os.path.join(folder, "files"))
    new_program = os.path.join(folder, "files", "tamberly")
    with open(program, "rb") as source, open(new_program, "wb") as target:
        target.write(source.read())
        target.write(b"\0new version for the restart check\n")
    digest = md5(new_program)
    with open(os.path.join(folder, "files.list"), "w") as f:
        f.write("tamberly@%s;" % digest.upper())
    return folder, digest


def instance_socket(env):
    display = re.sub(r"[^A-Za-z0-9._-]", "_", env["DISPLAY"])
    return os.path.join(env["XDG_RUNTIME_DIR"], "tamberly-%d-%s.sock" % (os.getuid(), display))


def socket_owner(path):
    """The pid behind the hand-off socket and its answer to an empty hand-off."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(10)
        s.connect(path)
        pid = struct.unpack("3i", s.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, 12))[0]
        s.sendall(struct.pack("<II", HAND_OFF_ID, 1) + b"\0")
        answer = b""
        while len(answer) < 4:
            chunk = s.recv(4 - len(answer))
            assert chunk, "the socket's owner closed without an answer"
            answer += chunk
        return pid, struct.unpack("<i", answer)[0]


def press_update(env, main):
    """Help > Update...: the File menu, one menu to the left (Help); from its last line (Up
    reaches it whether or not the first line is active) three lines up."""
    click(env, main[0] + 20, main[1] + 7)
    xdo(env, "key", "Left")
    for _ in range(4):
        xdo(env, "key", "Up")
    xdo(env, "key", "Return")


def main(program, screenshot):
    if xvfb_check.missing_tools():
        return 77
    session = editor_session.Session(program)
    env, folder = session.env, session.folder
    service = None
    try:
        files_folder, new_digest = updater_files(session.work, program)
        service = Service(files_folder)
        with open(os.path.join(folder, "tamberly.ini"), "w") as ini:
            ini.write("[web]\nhost=127.0.0.1:%d\n[secrets]\nupdaterPassword=%s\n"
                      % (service.port, UPDATER_PASSWORD))
        project = os.path.join(session.work, "handed over.vlp")
        old, _, main_window = session.start_editor()
        save_as(env, main_window, project)
        # A first start updates on start.
        wait_for(lambda: md5(session.editor) == new_digest, 60, "the new file was not swapped in")
        wait_for(lambda: NEW_VERSION_TITLE in xvfb_check.window_tree(env), 60,
                 "no \"New Version Available\" window")
        fetched = [e["file"] for e in service.log() if "file" in e]
        assert fetched == ["files.php", "tamberly"], fetched
        assert all(e["authorization"].startswith("Basic ")
                   for e in requests_to(service, "updater/tamberly"))
        assert not [n for n in os.listdir(folder) if ".~" in n], os.listdir(folder)

        # Update again: nothing is new, but its statistics post stays open, so the old copy still
        # waits for it when the new copy starts; the new copy meets it and takes over.
        service.get("/control?stall=/software/tm/api/runTimes.php,40")
        posts = len(requests_to(service, "api/runTimes.php"))
        press_update(env, main_window)
        wait_for(lambda: len(requests_to(service, "api/runTimes.php")) > posts, 60,
                 "no statistics post")
        wait_for(lambda: len(requests_to(service, "updater/files.php")) == 2, 60,
                 "no second update run")
        # Restart does nothing while the updater still runs, which on a loaded machine can be a
        # while after its last request: pressed again while its window stays.
        def press_restart():
            window = xvfb_check.window_tree(env).get(NEW_VERSION_TITLE)
            if window:
                x, y, w, h = window
                click(env, x + w // 4, y + h - 18)  # Restart, left of Later on the bottom row
        press_until(press_restart, lambda: old.poll() is not None, "the old copy did not end",
                    every=5)
        # Once it has refused the new copy, the old one ends by itself; the new copy's kill may
        # come first, or (on a loaded machine) after it.
        assert old.returncode in (-signal.SIGKILL, 0), ("ended by the new copy", old.returncode)

        # On a loaded machine the new copy may still be on its way in.
        try:
            wait_for(lambda: list(session.programs_running().values()) == [session.editor], 60,
                     "not one copy running, of the swapped-in file")
        except AssertionError:
            # What the old copy and the new one it started (which shares its stderr) said.
            os.set_blocking(old.stderr.fileno(), False)
            print((old.stderr.read() or b"").decode(errors="replace")[-8000:], file=sys.stderr)
            print(session.programs_running(crash_ui=True), file=sys.stderr)
            raise
        running = session.programs_running()
        new = next(iter(running))
        exe = "/proc/%d/exe" % new
        assert os.stat(exe).st_ino == os.stat(session.editor).st_ino, "not the swapped-in file"
        assert md5(exe) == new_digest
        wait_for(lambda: xvfb_check.main_window(xvfb_check.window_tree(env)), 60,
                 "no new main window")
        time.sleep(2)
        assert socket_owner(instance_socket(env)) == (new, 1), "the new copy owns the socket"

        further = subprocess.run([session.editor, project], env=env, cwd=folder, timeout=60,
                                 stderr=subprocess.PIPE)
        assert further.returncode == 0, further.stderr.decode()
        new_main = xvfb_check.main_window(xvfb_check.window_tree(env))
        wait_for(lambda: status_line_shows_success(shot(env, screenshot), new_main), 60,
                 "the new copy did not load the handed-over project")
        # File > Save is there only for a project with a name: the new copy has this one open.
        before = os.stat(project).st_mtime_ns
        file_menu_item(env, new_main, SAVE_ITEM)
        wait_for(lambda: os.stat(project).st_mtime_ns != before, 60, "Save did not write")
        assert list(session.programs_running()) == [new]
        print("ok: updated, restarted from the swapped-in file, the new copy took over and "
              "opened a handed-over project; screenshot " + screenshot)
        return 0
    finally:
        if service:
            service.process.kill()
        session.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
