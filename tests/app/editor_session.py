"""What the scripts that drive the real editor under Xvfb share: a copy of the editor in a
program folder of its own on a fresh display with openbox, clicks, waits and the File menu."""
import os
import shutil
import signal
import subprocess
import tempfile
import time

import xvfb_check
from board_drawing import xdo

SAVE_AS_ITEM, SAVE_ITEM, EXIT_ITEM = 95, 76, 165  # below the main window's top
MESSAGE_BOX = (0xBE, 0xCA, 0xE9)  # the message box's ground


def click(env, x, y):
    xdo(env, "mousemove", x, y, "click", "1")
    time.sleep(0.7)


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while not condition():
        assert time.monotonic() < deadline, what
        time.sleep(0.1)


def press_until(press, done, what, every, seconds=60):
    """Calls `press` (a click) until `done` holds, again every `every` seconds: on a loaded
    machine a click may come before its window is ready for it."""
    deadline = time.monotonic() + seconds
    while not done():
        assert time.monotonic() < deadline, what
        press()
        retry = min(deadline, time.monotonic() + every)
        while not done() and time.monotonic() < retry:
            time.sleep(0.2)


def file_menu_item(env, main, dy):
    click(env, main[0] + 20, main[1] + 7)  # File
    click(env, main[0] + 60, main[1] + dy)


def exit_editor(env, main, editor, what):
    """File > Exit, and the editor ends without a question; `what` names a failure."""
    file_menu_item(env, main, EXIT_ITEM)
    wait_for(lambda: editor.poll() is not None, 60, what)


def save_as(env, main, path):
    """File > Save As... to `path` (a name ending in ".vlp") typed into the dialog."""
    file_menu_item(env, main, SAVE_AS_ITEM)
    xdo(env, "key", "ctrl+a")
    xdo(env, "type", "--delay", "20", path[:-4])
    xdo(env, "key", "Return")
    wait_for(lambda: os.path.exists(path), 60, "Save As wrote nothing")


def message_box_shown(picture, main):
    """A message box (the save question, a warning) over the main window's centre."""
    centre = (main[0] + main[2] // 2, main[1] + main[3] // 2)
    return MESSAGE_BOX in [picture.getpixel((centre[0] + dx, centre[1] + dy))
                           for dx in range(-150, 151, 30) for dy in range(-40, 41, 20)]


def status_line_shows_success(picture, main):
    """The status line at the bottom of the main window in the success colour."""
    x, y, w, h = main
    status = picture.getpixel((x + w // 2, y + h - 8))
    return status[1] > 150 and status[0] < 120


class Session:
    """A program folder with a copy of the editor, its own runtime, home and display."""

    def __init__(self, program, size=(1600, 1000)):
        self.work = tempfile.mkdtemp()
        self.folder = os.path.join(self.work, "program")
        os.mkdir(self.folder)
        self.runtime = tempfile.mkdtemp()
        os.chmod(self.runtime, 0o700)
        self.editor = os.path.join(self.folder, "tamberly")
        shutil.copy2(program, self.editor)
        env = {k: v for k, v in os.environ.items() if k != "QT_QPA_PLATFORM"}
        env.update(XDG_RUNTIME_DIR=self.runtime, HOME=self.work,
                   XDG_CONFIG_HOME=os.path.join(self.work, "config"),
                   XDG_DATA_HOME=os.path.join(self.work, "data"))
        # The session bus library keeps a buffer to the end; that is not the editor's leak.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        self.env = env
        self.processes = [xvfb_check.start_display(env, size)]
        try:
            self.processes.append(xvfb_check.start_window_manager(env))
        except BaseException:
            self.close()  # a display left running keeps the test's output open
            raise

    def start_editor(self):
        """Starts the editor copy; returns it, the window tree and the main window's rect once
        the main window shows."""
        editor = subprocess.Popen([self.editor], env=self.env, cwd=self.folder,
                                  stderr=subprocess.PIPE)
        self.processes.append(editor)
        xvfb_check.wait_for_main_window(self.env, editor)
        time.sleep(2)
        windows = xvfb_check.window_tree(self.env)
        return editor, windows, xvfb_check.main_window(windows)

    def start_copy(self, *arguments):
        """Another start of the editor copy, as from a shell in the program folder."""
        return subprocess.Popen([self.editor, *arguments], env=self.env, cwd=self.folder,
                                stderr=subprocess.DEVNULL)

    def programs_running(self, crash_ui=False):
        """Pids of the editors started from the program folder (also those started by an
        editor), with the path their program file has now; with crash_ui also the editors'
        crash-UI processes."""
        found = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    program = os.readlink("/proc/%s/exe" % entry)
                    with open("/proc/%s/cmdline" % entry, "rb") as f:
                        arguments = f.read().split(b"\0")
                except OSError:
                    continue
                if program.startswith(self.folder + "/") and (
                        crash_ui or b"--crash-ui" not in arguments):
                    found[int(entry)] = program
        return found

    def close(self):
        for pid in self.programs_running(crash_ui=True):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        for p in reversed(self.processes):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(self.work, ignore_errors=True)
        shutil.rmtree(self.runtime, ignore_errors=True)
