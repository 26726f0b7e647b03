#!/usr/bin/python3
"""A whole session with the real editor under Xvfb, driven by xdotool: start, draw a brush stroke
on the board, Save As to a path with a blank, Exit (no save question: nothing changed since the
save); start again and hand the path over from a second start, which opens it in the first, with
the stroke on the board; Save (offered only for a project with a name) writes it again. The
project file is read by a parser written from the file layout and holds the stroke.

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
from board_drawing import BLACK, brush_stroke, cell_point, find_board, shot, xdo

TAGS = ["AInfo", "AAnimList", "ATilePrevGrid", "AImages", "AWorkTimeHash", "ASelSubImg",
        "AColorPalette"]
ICON_SIZE = (32, 32)
# The brush stroke: pixel row 28 of the cell on the board, columns 1 to 20, below the figure.
STROKE_ROW, STROKE_COLUMNS = 28, range(1, 21)
OPAQUE_BLACK = 0xFF000000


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
            project.update(mode=mode, image=image, cell=struct.unpack_from("<2i", data, at + 9),
                           current=struct.unpack_from("<i", data, at + 25)[0],
                           current_cell=struct.unpack_from("<2i", data, at + 29))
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

        def tool_windows(windows, main):
            return [r for r in windows.values() if r != main]

        editor, windows, main = start_editor()
        others = tool_windows(windows, main)
        board = find_board(shot(env, screenshot), main, others)
        brush_stroke(env, board, STROKE_ROW, STROKE_COLUMNS[0], STROKE_COLUMNS[-1], others)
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
        time.sleep(1)
        picture = shot(env, screenshot)
        # "Project loaded." on the status line in the success colour.
        mx, my, mw, mh = main
        status = picture.getpixel((mx + mw // 2, my + mh - 8))
        assert status[1] > 150 and status[0] < 120, ("status line", status)
        # The reopened project shows the stroke on the board, and nothing beside it.
        others = tool_windows(xvfb_check.window_tree(env), main)
        board = find_board(picture, main, others)
        for column in range(STROKE_COLUMNS[0] - 1, STROKE_COLUMNS[-1] + 2):
            point = cell_point(board, column, STROKE_ROW)
            assert not any(xvfb_check.inside(point, r) for r in others), (point, others)
            black = picture.getpixel(point) == BLACK
            assert black == (column in STROKE_COLUMNS), ("stroke on the board", column, black)

        before = os.stat(project).st_mtime_ns
        time.sleep(0.05)
        menu_item(main, 76)  # Save: only there for a project that has a file name
        wait_for(lambda: os.stat(project).st_mtime_ns != before, 10, "Save did not write")
        reread = read_project(project)
        assert reread["layers"] == saved["layers"]

        names = [name for name, _, _ in saved["layers"]]
        assert names == ["Layer", "Coat", "Outline"], names
        # The board shows the current cell: the stroke is at its offset in the sheet, on the
        # current layer and nowhere else.
        width = saved["image"][0]
        left, top = (c * size for c, size in zip(saved["current_cell"], saved["cell"]))

        def opaque_black(layer):
            words = struct.iter_unpack("<I", layer)
            return {(i % width, i // width) for i, (word,) in enumerate(words)
                    if word == OPAQUE_BLACK}

        stroke = {(left + x, top + STROKE_ROW) for x in STROKE_COLUMNS}
        for index, (name, pixels, _) in enumerate(saved["layers"]):
            expected = stroke if index == saved["current"] else set()
            assert opaque_black(pixels) == expected, (name, sorted(opaque_black(pixels)))
        menu_item(main, 165)
        wait_for(lambda: editor.poll() is not None, 15, "second Exit hung")
        print("ok: stroke drawn, saved, closed, handed over, reopened with it and saved again;"
              " screenshot " + screenshot)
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
