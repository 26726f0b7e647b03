#!/usr/bin/python3
"""A whole session with the real editor under Xvfb, driven by xdotool: start, clear the current
layer's sheet, Save As to a path with a blank, Exit (no save question: nothing changed since the
save); start again and hand the path over from a second start, which opens it in the first; Save
(offered only for a project with a name) writes it again. The project file is read by a parser
written from the file layout.

usage: session_check.py <tamberly> <screenshot.png>; exits 77 (skipped) when Xvfb is missing.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

import xvfb_check
from PIL import Image

TAGS = ["AInfo", "AAnimList", "ATilePrevGrid", "AImages", "AWorkTimeHash", "ASelSubImg",
        "AColorPalette"]
ICON_SIZE = (32, 32)


def text_field(data, at):
    return data[at + 1:at + 1 + data[at]].decode("utf-8"), at + 256


def read_project(path):
    """The sections of a project file as its layout gives them."""
    data = open(path, "rb").read()
    assert struct.unpack_from("<i", data, 0)[0] == -384, "magic"
    at, project, tags = 4, {}, []
    while at < len(data):
        tag, at = text_field(data, at)
        tags.append(tag)
        if tag == "AInfo":
            mode = data[at]
            image = struct.unpack_from("<2i", data, at + 1)
            project.update(mode=mode, image=image, current=struct.unpack_from("<i", data, at + 25)[0])
            at += 1 + 8 * 3 + 4 + 8
        elif tag == "AAnimList":
            count = struct.unpack_from("<i", data, at)[0] + 1
            at += 4 + 256 * count
        elif tag == "ATilePrevGrid":
            at += 392
        elif tag == "AImages":
            count = struct.unpack_from("<i", data, at)[0] + 1
            at += 4
            layers = []
            w, h = project["image"]
            for _ in range(count):
                name, at = text_field(data, at)
                pixels = data[at:at + w * h * 4]
                at += w * h * 4 + ICON_SIZE[0] * ICON_SIZE[1] * 4
                layers.append((name, pixels, data[at]))
                at += 1
            project["layers"] = layers
        elif tag == "AWorkTimeHash":
            at += 4 + 256 + 256
        elif tag == "ASelSubImg":
            at += 256
        elif tag == "AColorPalette":
            at += 1600
        else:
            raise AssertionError("unknown tag " + tag)
    assert at == len(data), (at, len(data))
    assert tags == TAGS, tags
    return project


def xdo(env, *args):
    subprocess.run(["xdotool", *map(str, args)], env=env, check=True)


def click(env, x, y):
    xdo(env, "mousemove", x, y, "click", "1")
    time.sleep(0.7)


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while not condition():
        assert time.monotonic() < deadline, what
        time.sleep(0.1)


def main(program, screenshot):
    missing = [t for t in xvfb_check.TOOLS if not shutil.which(t)]
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return 77
    work = tempfile.mkdtemp()
    folder = os.path.join(work, "program")
    os.mkdir(folder)
    runtime = tempfile.mkdtemp()
    os.chmod(runtime, 0o700)
    editor_copy = os.path.join(folder, "tamberly")
    shutil.copy2(program, editor_copy)
    project = os.path.join(work, "my work.vlp")
    env = {k: v for k, v in os.environ.items() if k != "QT_QPA_PLATFORM"}
    env.update(XDG_RUNTIME_DIR=runtime, HOME=work, XDG_CONFIG_HOME=os.path.join(work, "config"),
               XDG_DATA_HOME=os.path.join(work, "data"))
    # The session bus library keeps a buffer to the end; that is not the editor's leak.
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    xvfb = xvfb_check.start_display(env)
    processes = [xvfb]
    try:
        processes.append(subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL))
        time.sleep(0.5)

        def start_editor():
            editor = subprocess.Popen([editor_copy], env=env, cwd=folder, stderr=subprocess.PIPE)
            processes.append(editor)
            xvfb_check.wait_for_main_window(env, editor)
            time.sleep(2)
            windows = xvfb_check.window_tree(env)
            main_title = next(n for n in windows if n.startswith("Tamberly 3000 (Beta Build"))
            return editor, windows, windows[main_title]

        def menu_item(main, dy):
            mx, my = main[0], main[1]
            click(env, mx + 20, my + 7)  # File
            click(env, mx + 60, my + dy)

        editor, windows, main = start_editor()
        sx, sy, _, _ = windows["Sprite Sheet"]
        click(env, sx + 217, sy + 160)  # Clear
        menu_item(main, 95)  # Save As...
        xdo(env, "key", "ctrl+a")
        xdo(env, "type", "--delay", "20", project[:-4])
        xdo(env, "key", "Return")
        wait_for(lambda: os.path.exists(project), 10, "Save As wrote nothing")
        saved = read_project(project)
        menu_item(main, 165)  # Exit
        wait_for(lambda: editor.poll() is not None, 15, "Exit asked a question or hung")
        assert editor.returncode == 0, editor.returncode
        assert os.path.exists(os.path.join(folder, "settings.dat")), "settings not saved"

        editor, windows, main = start_editor()
        second = subprocess.run([editor_copy, *project.split(" ")], env=env, cwd=folder,
                                timeout=60, stderr=subprocess.PIPE)
        assert second.returncode == 0, second.stderr.decode()
        time.sleep(1.5)
        subprocess.run(["import", "-window", "root", screenshot], env=env, check=True)
        # "Project loaded." on the status line in the success colour.
        picture = Image.open(screenshot).convert("RGB")
        mx, my, mw, mh = main
        status = picture.getpixel((mx + mw // 2, my + mh - 8))
        assert status[1] > 150 and status[0] < 120, ("status line", status)

        before = os.stat(project).st_mtime_ns
        time.sleep(0.05)
        menu_item(main, 76)  # Save: only there for a project that has a file name
        wait_for(lambda: os.stat(project).st_mtime_ns != before, 10, "Save did not write")
        reread = read_project(project)
        assert reread["layers"] == saved["layers"]

        names = [name for name, _, _ in saved["layers"]]
        assert names == ["Layer", "Coat", "Outline"], names
        cleared = saved["layers"][saved["current"]][1]
        assert cleared == b"\xff\xff\xff\x00" * (len(cleared) // 4), "the sheet was not cleared"
        others = [p for i, (_, p, _) in enumerate(saved["layers"]) if i != saved["current"]]
        assert all(p != cleared for p in others), "other layers were cleared too"
        menu_item(main, 165)
        wait_for(lambda: editor.poll() is not None, 15, "second Exit hung")
        print("ok: saved, closed, handed over, reopened and saved again; screenshot " + screenshot)
        return 0
    finally:
        for p in reversed(processes):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(runtime, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
