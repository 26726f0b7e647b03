#!/usr/bin/python3
"""Two real editors under Xvfb and openbox, the first busy: a second start never kills it.

The first editor gets a stroke on its board and exports a GIF of many frames from its Animation
window (on its GUI thread), more where the build exports fast; a second start meanwhile tells the
user after a few seconds that the running copy does not answer, and Give Up ends it. The first
finishes its export (gifsicle counts the frames), keeps its stroke and does not open the
given-up start's file. Then the first is stopped with SIGSTOP: the next start asks again, Keep
Waiting keeps it waiting, and once the first runs again the start hands its project over and
ends.

usage: busy_editor_check.py <tamberly> <screenshot folder>; exits 77 (skipped) when a tool is
missing.
"""
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import time

import editor_session
import first_start_check
import xvfb_check
from board_drawing import BLACK, shot, shot_until, xdo
from editor_session import click, message_box_shown, press_until, save_as, wait_for

# Enough for the export to outlast the second start's wait for an answer: tried in turn.
FRAME_COUNTS = (200, 1000, 5000)
# Below the main window's top, with the custom sheet open: a stroke across the board beside the
# tips window.
STROKE = [(x, 230) for x in range(800, 1001, 10)]
# The Animation window's preview with its frame, at its least.
PREVIEW_FRAME = (102, 102)
QUESTION_TITLE = "Tamberly 3000"
FREEZE_BOX_TITLE = "tamberly"


def field(text):
    return bytes([len(text)]) + text.ljust(255, b"\0")


def sections(data):
    """tag -> the bytes of its section, walked as the file layout gives them."""
    found, at = {}, 4
    sizes = {b"ATilePrevGrid": 392, b"AWorkTimeHash": 4 + 512, b"ASelSubImg": 256,
             b"AColorPalette": 1600}
    image = None
    while at < len(data):
        tag, start = data[at + 1:at + 1 + data[at]], at + 256
        if tag == b"AInfo":
            image = struct.unpack_from("<2i", data, start + 1)
            end = start + 1 + 8 * 3 + 4 + 8
        elif tag == b"AAnimList":
            end = start + 4 + 256 * (struct.unpack_from("<i", data, start)[0] + 1)
        elif tag == b"AImages":
            count = struct.unpack_from("<i", data, start)[0] + 1
            end = start + 4 + count * (256 + image[0] * image[1] * 4 + 32 * 32 * 4 + 1)
        else:
            end = start + sizes[tag]
        found[tag] = data[start:end]
        at = end
    return found


def long_export_project(saved, frames):
    """The saved project as a custom sheet of 2 x 2 cells of 200 x 200 pixels of noise, with an
    animation list of `frames` entries: every frame is quantised to 255 colours on export."""
    parts = sections(open(saved, "rb").read())
    size, cell = (400, 400), (200, 200)
    info = bytes([3]) + struct.pack("<2i2i2ii2i", *size, *cell, 1, 1, 0, 0, 0)
    entries = b"".join(field(("#%d.%d@20" % (i % 2, i // 2 % 2)).encode()) for i in range(frames))
    colours = random.Random(52).randbytes(size[0] * size[1] * 3)
    noise = b"".join(colours[i:i + 3] + b"\xff" for i in range(0, len(colours), 3))
    layer = field(b"Noise") + noise + bytes(32 * 32 * 4) + b"\1"
    body = {b"AInfo": info, b"AAnimList": struct.pack("<i", frames - 1) + entries,
            b"AImages": struct.pack("<i", 0) + layer, b"ASelSubImg": field(b"0000")}
    out = open(saved, "rb").read()[:4]
    for tag in (b"AInfo", b"AAnimList", b"ATilePrevGrid", b"AImages", b"AWorkTimeHash",
                b"ASelSubImg", b"AColorPalette"):
        out += field(tag) + body.get(tag, parts[tag])
    return out


def question_window(env):
    return xvfb_check.window_tree(env).get(QUESTION_TITLE)


def click_button(env, question, label):
    """The question's two buttons sit centred near its bottom: Keep Waiting, then Give Up."""
    x, y, w, h = question
    dx = {"Keep Waiting": -45, "Give Up": 61}[label]
    click(env, x + w // 2 + dx, y + h - 44)


def clear_freeze_box(env, seconds=60):
    """On a loaded machine the export keeps the first editor's GUI thread busy past the crash
    reporter's freeze limit, and its box ("The application seems to be frozen.") comes over the
    question and the board: its "continue application" button, at the box's right, closes it."""
    deadline = time.monotonic() + seconds
    while True:
        box = xvfb_check.window_tree(env).get(FREEZE_BOX_TITLE)
        if not box:
            return
        assert time.monotonic() < deadline, "the freeze box stayed"
        x, y, w, h = box
        click(env, x + w - 87, y + 66)
        time.sleep(1)


def press_question_until(env, label, done, what):
    """Clicks the question's button until `done` holds: on a loaded machine a question may not
    yet stand where it was found when the click comes."""
    def press():
        clear_freeze_box(env)
        question = question_window(env)
        if question:
            click_button(env, question, label)
    press_until(press, done, what, every=10)


def on_screen(main, point):
    return main[0] + point[0], main[1] + point[1]


def draw_stroke(env, main):
    """The brush (F1) dragged along STROKE."""
    xdo(env, "mousemove", *on_screen(main, STROKE[0]))
    xdo(env, "key", "F1")
    xdo(env, "mousedown", 1)
    for point in STROKE:
        xdo(env, "mousemove", *on_screen(main, point))
    xdo(env, "mouseup", 1)


def export_gif_button(env, folder, main):
    """The Animation window's Export GIF button, wherever its window is docked: below the
    window's preview, a black frame round 100 x 100 white while nothing plays, the third button.
    Docked windows are no windows of their own on the screen: the preview is found in
    screenshots, once two in a row show it in the same place (a loaded machine may still be
    docking)."""
    seen = None
    deadline = time.monotonic() + 60
    while True:
        picture = shot(env, os.path.join(folder, "busy_export_button.png"))
        found = first_start_check.framed_picture(picture, main, PREVIEW_FRAME)
        if found and found == seen:
            return found[0] + 69, found[1] + 140
        assert time.monotonic() < deadline, ("no Animation window settled", seen, found)
        seen = found


def stroke_shown(picture, main):
    """Black at every point of the stroke, or beside it where the point meets a grid line."""
    def black_near(point):
        x, y = on_screen(main, point)
        return any(picture.getpixel((x + dx, y)) == BLACK for dx in range(-3, 4))
    return all(black_near(p) for p in STROKE)


class ExportTooShort(Exception):
    """The export ended before the second start asked: the editor was never busy for it."""


def main(program, folder):
    if xvfb_check.missing_tools() or not shutil.which("gifsicle"):
        return 77
    os.makedirs(folder, exist_ok=True)
    for frames in FRAME_COUNTS:
        try:
            return check(program, folder, frames)
        except ExportTooShort:
            print("the export of %d frames ended before the question: more frames" % frames)
    raise AssertionError("no export outlasted the question")


def check(program, folder, frames):
    session = editor_session.Session(program)
    env = session.env
    try:
        first, _, main_rect = session.start_editor()
        small = os.path.join(session.work, "small.vlp")
        save_as(env, main_rect, small)
        big = os.path.join(session.work, "frames.vlp")
        with open(big, "wb") as f:
            f.write(long_export_project(small, frames))
        opener = session.start_copy(big)
        wait_for(lambda: opener.poll() is not None, 60, "the hand-off of the project hung")
        assert opener.returncode == 0, opener.returncode
        time.sleep(2)
        before = shot(env, os.path.join(folder, "busy_opened.png"))
        assert not stroke_shown(before, main_rect)
        draw_stroke(env, main_rect)
        shot_until(env, os.path.join(folder, "busy_stroke.png"),
                   lambda p: stroke_shown(p, main_rect), "the stroke is not drawn")

        gif = os.path.join(session.folder, "myAnimation.gif")
        click(env, *export_gif_button(env, folder, main_rect))
        export_started = time.monotonic()
        second = session.start_copy(small)
        wait_for(lambda: question_window(env) or os.path.exists(gif), 60,
                 "the second start told nothing")
        if os.path.exists(gif):
            raise ExportTooShort()
        shot(env, os.path.join(folder, "busy_question.png"))
        assert second.poll() is None and first.poll() is None
        press_question_until(env, "Give Up", lambda: second.poll() is not None,
                    "Give Up did not end the second start")
        assert second.returncode == 1, second.returncode
        assert first.poll() is None, "the busy editor was ended"

        wait_for(lambda: os.path.exists(gif), 600, "the export never finished")
        exported = time.monotonic() - export_started
        info = subprocess.run(["gifsicle", "--info", gif], capture_output=True, text=True,
                              check=True).stdout
        assert "%d images" % frames in info, info.splitlines()[0]
        time.sleep(1)
        clear_freeze_box(env)
        picture = shot(env, os.path.join(folder, "busy_after_export.png"))
        assert stroke_shown(picture, main_rect), "the stroke is gone (the given-up start opened?)"
        # Opening the given-up start's project would ask first for the unsaved stroke.
        assert not message_box_shown(picture, main_rect), "the given-up start's file is opening"

        os.kill(first.pid, signal.SIGSTOP)
        third = session.start_copy(small)
        wait_for(lambda: question_window(env), 60, "the next start told nothing")
        press_question_until(env, "Keep Waiting", lambda: not question_window(env),
                    "the question stayed after Keep Waiting")
        time.sleep(2)
        assert third.poll() is None, "Keep Waiting ended the start"
        os.kill(first.pid, signal.SIGCONT)
        wait_for(lambda: third.poll() is not None, 60, "the start never handed over")
        assert third.returncode == 0, third.returncode
        assert first.poll() is None, "the stopped editor was ended"
        # Opening the handed-over project asks first: the stroke is not saved.
        shot_until(env, os.path.join(folder, "busy_handed_over.png"),
                   lambda p: message_box_shown(p, main_rect),
                   "no save question for the unsaved stroke")
        print("ok: a busy and a stopped editor were never ended; the GIF of %d frames took %.0f s;"
              " screenshots in %s" % (frames, exported, folder))
        return 0
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
