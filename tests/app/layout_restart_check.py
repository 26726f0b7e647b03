#!/usr/bin/python3
"""Restarts of the real editor under Xvfb at a given screen size: after Exit and a new start the
docked windows come back in their places, their tabs in the same order with the same one in
front, and the windows shown before are shown again; after a session that ended in custom mode
(whose windows hide the Icon window), the Icon window is back in view. The layouts are read from
the settings file the editor writes at Exit, by a reader written from the file's table.

usage: layout_restart_check.py <tamberly> <screenshot.png> <width>x<height>; exits 77 (skipped)
when a tool is missing.
"""
import json
import os
import subprocess
import sys
import time

import editor_session
import xvfb_check
from board_drawing import shot, xdo
from editor_session import exit_editor
from first_start_check import DIALOG, choose_mode

HERE = os.path.dirname(os.path.abspath(__file__))
ICON = "SpTBXToolWindow7"
# Windows of custom mode that the sprite-sheet mode of a new start hides.
CUSTOM_ONLY = {"SpTBXToolWindow17"}


def docked_places(settings):
    """Each tool window's place as the settings file holds it: floating, or its dock, row and
    place along the row, and whether it is in view or, behind a tab, where it stands among the
    tabs; with whether it is shown (the bounds of a hidden window carry no meaning)."""
    read = subprocess.run([sys.executable, os.path.join(HERE, "read_settings.py"), settings],
                          capture_output=True, text=True, check=True)
    places = {}
    for layout in json.loads(read.stdout)["layouts"]:
        if not layout["name"].startswith("SpTBXToolWindow"):
            continue
        in_view = layout["left"] >= 0 and layout["top"] >= 0
        shown = "in view" if in_view else "tab %d" % (-1 - layout["left"])
        places[layout["name"]] = (
            bool(layout["floating"]), layout["dockName"], layout["dockRow"],
            layout["dockPosition"], bool(layout["visible"]),
            shown if layout["visible"] else "hidden")
    return places


def run_once(session, then=None):
    """Starts the editor, lets `then` act on it, ends it with Exit; returns the window tree of
    the start and the places the editor stored."""
    editor, windows, main = session.start_editor()
    if then:
        then(session.env, main)
    exit_editor(session.env, main, editor, "Exit did not end the editor")
    return windows, docked_places(os.path.join(session.folder, "settings.dat"))


def custom_project(env, main):
    choose_mode(env, main, "Custom")
    x, y, w, h = xvfb_check.window_tree(env)[DIALOG]
    xdo(env, "mousemove", x + w // 4, y + h - 18, "click", "1")  # Create
    time.sleep(1.5)


def main(program, screenshot, size):
    if xvfb_check.missing_tools():
        return 77
    session = editor_session.Session(program, tuple(map(int, size.split("x"))))
    try:
        _, first = run_once(session)
        _, again = run_once(session, lambda env, main: shot(env, screenshot))
        moved = {name: (first[name], again[name]) for name in first if first[name] != again[name]}
        assert not moved, ("windows or tabs moved across a restart", moved)

        _, custom = run_once(session, custom_project)
        assert not custom[ICON][4], "custom mode hides the Icon window"
        _, after = run_once(session, lambda env, main: shot(
            env, screenshot.replace(".png", "-after-custom.png")))
        assert after[ICON][4] and after[ICON][5] == "in view", \
            ("the Icon window is not in view after a custom session", after[ICON])
        hidden = [name for name, place in custom.items()
                  if place[4] and not after[name][4] and name not in CUSTOM_ONLY]
        assert not hidden, ("windows shown before the restart are hidden", hidden)
        print("ok: %s, the docked places and tabs survive restarts; the Icon window is back in "
              "view after custom mode" % size)
        return 0
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
