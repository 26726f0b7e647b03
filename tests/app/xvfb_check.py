#!/usr/bin/python3
"""Starts the real editor under Xvfb with a small window manager, waits for its main window,
takes a screenshot and checks from the picture and the window tree that the board and the docked
tool windows beside it are drawn.

usage: xvfb_check.py <tamberly> <screenshot.png>; exits 77 (skipped) when Xvfb is missing.
"""
import contextlib
import itertools
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image

TOOLS = ["Xvfb", "openbox", "xdotool", "import", "xwininfo", "xprop"]
MAIN_TITLE = r"Tamberly 3000 \(Beta Build"


def start_display(env, size=(1600, 1000)):
    read_fd, write_fd = os.pipe()
    screen = "%dx%dx24" % size
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen,
                             "-nolisten", "tcp"], pass_fds=[write_fd], stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        env["DISPLAY"] = ":" + f.readline().strip()
    return xvfb


def window_tree(env):
    """Top-level windows with a title: name -> (x, y, width, height) on the screen."""
    for _ in range(10):
        # xwininfo fails when a window goes away while it walks the tree (a splash screen).
        listing = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True,
                                 text=True)
        if listing.returncode == 0:
            break
        time.sleep(0.2)
    listing.check_returncode()
    out = listing.stdout
    # Windows that were made but are not shown (a tool window the image mode hides) keep a
    # place in the tree.
    shown = {int(w) for w in subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."],
                                            env=env, capture_output=True, text=True).stdout.split()}
    windows = {}
    for line in out.splitlines():
        m = re.match(r'\s*(0x[0-9a-f]+) "([^"]+)":.*?(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)',
                     line)
        if m and int(m.group(3)) > 10 and int(m.group(4)) > 10 and int(m.group(1), 16) in shown:
            name, w, h, x, y = m.group(2), *map(int, m.group(3, 4, 5, 6))
            windows.setdefault(name, (x, y, w, h))
    return windows


def main_window(windows):
    """The main window's rect in a window tree, None when it is not there."""
    return next((r for n, r in windows.items() if n.startswith("Tamberly 3000 (Beta Build")),
                None)


def start_window_manager(env):
    """openbox on the display, once it manages windows: a window mapped before that keeps
    no frame and no place of the manager's. On a loaded machine openbox has been seen to end
    at start; it is started again then."""
    deadline = time.monotonic() + 60
    manager = None
    while True:
        if manager is None or manager.poll() is not None:
            manager = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        if "window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                         capture_output=True, text=True).stdout:
            return manager
        if time.monotonic() > deadline:
            manager.kill()
            raise AssertionError("openbox never started")
        time.sleep(0.1)


def wait_for_main_window(env, editor):
    """xdotool --sync gives up when a window vanishes while it looks (the splash does)."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        assert editor.poll() is None, editor.stderr.read().decode()
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                                MAIN_TITLE], env=env, capture_output=True, timeout=70)
        if found.returncode == 0 and found.stdout.strip():
            return
        time.sleep(0.1)
    raise AssertionError("the main window never showed")


def inside(point, rect):
    x, y, w, h = rect
    return x <= point[0] < x + w and y <= point[1] < y + h


@contextlib.contextmanager
def editor_on_display(program, size=(1600, 1000)):
    """A copy of the editor on a fresh Xvfb display of `size` with openbox, in a runtime folder
    of its own; yields (env, editor) once its main window shows, and stops everything after."""
    work = tempfile.mkdtemp()
    runtime = tempfile.mkdtemp()
    os.chmod(runtime, 0o700)
    copy = os.path.join(work, "tamberly")
    try:
        os.link(program, copy)
    except OSError:
        shutil.copy2(program, copy)
    env = {k: v for k, v in os.environ.items() if k != "QT_QPA_PLATFORM"}
    env["XDG_RUNTIME_DIR"] = runtime
    xvfb = start_display(env, size)
    processes = [xvfb]
    try:
        processes.append(start_window_manager(env))
        started = time.monotonic()
        editor = subprocess.Popen([copy], env=env, stderr=subprocess.PIPE)
        processes.append(editor)
        wait_for_main_window(env, editor)
        print("main window mapped after %.2f s" % (time.monotonic() - started))
        yield env, editor
    finally:
        for p in reversed(processes):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(runtime, ignore_errors=True)


def central_area(picture, main):
    """The board's area in the main window: as wide as the status line (the resting grey along
    the window's bottom), from below the toolbars down to it."""
    mx, my, mw, mh = main
    row = my + mh - 9
    runs = [list(run) for grey, run in itertools.groupby(
        range(mx, mx + mw), lambda x: picture.getpixel((x, row)) == (171, 171, 171)) if grey]
    assert runs, "no status line"
    line = max(runs, key=len)
    return line[0], my + 60, len(line), mh - 60


def overlap(a, b, margin=8):
    """True when the rectangles share more than `margin` pixels each way (frames may touch)."""
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return (min(ax + aw, bx + bw) - max(ax, bx) > margin and
            min(ay + ah, by + bh) - max(ay, by) > margin)


def stacking_titles(env):
    """Titles of the managed windows, bottom to top, as the window manager stacks them."""
    stacking = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], env=env,
                              capture_output=True, text=True, check=True).stdout
    titles = []
    for window in re.findall(r"0x[0-9a-f]+", stacking):
        name = subprocess.run(["xprop", "-id", window, "WM_NAME"], env=env,
                              capture_output=True, text=True).stdout
        found = re.search(r'= "(.*)"', name)
        titles.append(found.group(1) if found else "")
    return titles


def missing_tools():
    missing = [t for t in TOOLS if not shutil.which(t)]
    if missing:
        print("skipped: missing " + ", ".join(missing))
    return missing


def main(program, screenshot):
    if missing_tools():
        return 77
    with editor_on_display(program) as (env, editor):
        time.sleep(1.5)
        subprocess.run(["import", "-window", "root", screenshot], env=env, check=True)
        windows = window_tree(env)
        picture = Image.open(screenshot).convert("RGB")

        mx, my, mw, mh = main_rect = main_window(windows)
        assert mw >= 1000 and mh >= 800, ("main window not maximised", main_rect)
        others = [r for r in windows.values() if r != main_rect]

        # The board is centred in the main window: free points near its centre show white
        # cells and the grey pixel grid.
        cx, cy = mx + mw // 2, my + mh // 2
        colours = set()
        for y in range(cy - 200, cy + 200, 3):
            for x in range(cx - 150, cx + 150, 3):
                if not any(inside((x, y), r) for r in others):
                    colours.add(picture.getpixel((x, y)))
        assert (255, 255, 255) in colours and (128, 128, 128) in colours, sorted(colours)[:20]

        # The tool windows of a first start dock beside the board and are drawn there: the
        # strips left and right of the board's area (as wide as the status line) show their
        # pictures.
        bx, _, bw, _ = central_area(picture, main_rect)
        for strip in [(mx, my + 60, bx - mx, mh - 80), (bx + bw, my + 60, mx + mw - bx - bw, mh - 80)]:
            x, y, w, h = strip
            assert w > 150, ("no docked windows", strip)
            region = picture.crop((x, y, x + w, y + h))
            assert len(set(region.getdata())) > 50, (strip, "looks empty")
        # The tips, shown last by the start-up, come up over the main window.
        titles = stacking_titles(env)
        tips = titles.index("Did you know...?")
        assert all(i < tips for i, t in enumerate(titles) if t.startswith("Tamberly 3000 (")), titles
        assert editor.poll() is None, editor.stderr.read().decode()
        print("ok: board and docked windows checked, screenshot %s" % screenshot)
        return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
