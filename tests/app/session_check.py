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
import time

import editor_session
import xvfb_check
from board_drawing import BLACK, board_on_screen, brush_stroke, cell_point, shot
from editor_session import (SAVE_ITEM, exit_editor, file_menu_item, save_as,
                            status_line_shows_success, wait_for)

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


def main(program, screenshot):
    missing = [t for t in xvfb_check.TOOLS if not shutil.which(t)]
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return 77
    session = editor_session.Session(program)
    env, folder, editor_copy = session.env, session.folder, session.editor
    project = os.path.join(session.work, "my work.vlp")
    try:
        editor, _, main = session.start_editor()
        _, _, others, _, board = board_on_screen(env, screenshot)
        brush_stroke(env, board, STROKE_ROW, STROKE_COLUMNS[0], STROKE_COLUMNS[-1], others)
        save_as(env, main, project)
        saved = read_project(project)
        exit_editor(env, main, editor, "Exit asked a question or hung")
        assert editor.returncode == 0, editor.returncode
        assert os.path.exists(os.path.join(folder, "settings.dat")), "settings not saved"

        editor, _, main = session.start_editor()
        second = subprocess.run([editor_copy, *project.split(" ")], env=env, cwd=folder,
                                timeout=60, stderr=subprocess.PIPE)
        assert second.returncode == 0, second.stderr.decode()
        wait_for(lambda: status_line_shows_success(shot(env, screenshot), main), 60,
                 "no \"Project loaded.\"")
        # The reopened project shows the stroke on the board, and nothing beside it.
        _, main, others, picture, board = board_on_screen(env, screenshot)
        for column in range(STROKE_COLUMNS[0] - 1, STROKE_COLUMNS[-1] + 2):
            point = cell_point(board, column, STROKE_ROW)
            assert not any(xvfb_check.inside(point, r) for r in others), (point, others)
            black = picture.getpixel(point) == BLACK
            assert black == (column in STROKE_COLUMNS), ("stroke on the board", column, black)

        before = os.stat(project).st_mtime_ns
        time.sleep(0.05)
        file_menu_item(env, main, SAVE_ITEM)  # only there for a project with a name
        wait_for(lambda: os.stat(project).st_mtime_ns != before, 60, "Save did not write")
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
        exit_editor(env, main, editor, "second Exit hung")
        print("ok: stroke drawn, saved, closed, handed over, reopened with it and saved again;"
              " screenshot " + screenshot)
        return 0
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
