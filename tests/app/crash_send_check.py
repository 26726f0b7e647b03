#!/usr/bin/python3
""""send bug report" from the real editor with its own settings, keyboard only, under Xvfb with
openbox: after a SIGSEGV the send assistant takes the contact and the description typed, and
the desktop's mail program (a stand-in named and called as xdg-email calls Thunderbird)
receives the bug report and the screenshot as attachments. Opening a mail program delivers
nothing, so in every case the bug report file keeps the report and a message over the box says
what happened: with that mail program; with a generic mailto handler that only gets a URL from
the real xdg-email; with a mail composer that fails, so that the mailto hand-off runs; with no
mail program at all; and with a composer that hangs while the user presses close, which takes
effect once the wait is over. The messages are saved as screenshots beside the given one.

usage: crash_send_check.py <tamberly> <screenshot.png>; exits 77 (skipped) when Xvfb is missing.
"""
import os
import signal
import stat
import subprocess
import sys
import time

import editor_session
import xvfb_check
from board_drawing import shot, xdo
from crash_check import box_geometry, crash_ui_started
from editor_session import wait_for

NAME, EMAIL = "Jo Tester", "jo@example.org"
DESCRIPTION = ["The tool was brush", "the app then died"]


def write_program(path, text):
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + text)
    os.chmod(path, stat.S_IRWXU)


def register_mail_program(session, name):
    """A stand-in mail program as the desktop's mailto handler: it writes its arguments, one a
    line, to <work>/<name>.args."""
    bin_dir = os.path.join(session.work, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    record = os.path.join(session.work, name + ".args")
    write_program(os.path.join(bin_dir, name),
                  'for a in "$@"; do printf "%%s\\n" "$a"; done > "%s.tmp"\nmv "%s.tmp" "%s"\n'
                  % (record, record, record))
    applications = os.path.join(session.env["XDG_DATA_HOME"], "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, name + ".desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Mail\nExec=%s %%u\n"
                "MimeType=x-scheme-handler/mailto;\n" % os.path.join(bin_dir, name))
    os.makedirs(session.env["XDG_CONFIG_HOME"], exist_ok=True)
    with open(os.path.join(session.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\nx-scheme-handler/mailto=%s.desktop\n" % name)
    # xdg-email's generic desktop: it asks xdg-mime for the mailto handler.
    session.env["XDG_CURRENT_DESKTOP"] = "X-Generic"
    for variable in ("MAILER", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "BROWSER"):
        session.env.pop(variable, None)
    return record, bin_dir


def crash_and_send(session, screenshot):
    """Starts the editor, crashes it, sends from the box and fills the assistant with the
    keyboard; returns the editor and the box's window."""
    session.env["ASAN_OPTIONS"] += ":handle_segv=0:handle_sigbus=0"
    editor, _, _ = session.start_editor()
    crash_ui_started(session)
    os.kill(editor.pid, signal.SIGSEGV)
    wait_for(lambda: box_geometry(session.env), 60, "no exception box")
    time.sleep(2)
    box = box_geometry(session.env)[0]
    wait_for(lambda: "_NET_WM_STATE_ABOVE" in subprocess.run(
        ["xprop", "-id", box, "_NET_WM_STATE"], env=session.env, capture_output=True,
        text=True).stdout, 60, "the box is not on top")
    place = window_place(session.env, box)
    # "send bug report" has the focus.
    xdo(session.env, "windowactivate", "--sync", box)
    xdo(session.env, "key", "Return")
    page = next_page(session.env, [])
    # Each page opens in its first field: typing goes in, Enter in the last field goes on.
    xdo(session.env, "type", "--delay", "30", NAME)
    xdo(session.env, "key", "Tab")
    xdo(session.env, "type", "--delay", "30", EMAIL)
    time.sleep(0.3)
    shot(session.env, screenshot)
    xdo(session.env, "key", "Return")
    page = next_page(session.env, page)
    xdo(session.env, "type", "--delay", "30", DESCRIPTION[0])
    xdo(session.env, "key", "Return")
    xdo(session.env, "type", "--delay", "30", DESCRIPTION[1])
    xdo(session.env, "key", "Tab", "Return")
    next_page(session.env, page)
    xdo(session.env, "key", "Return")  # the screenshot page, its switch on
    return editor, box, place


def assistant(env):
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Send Assistant$"],
                          env=env, capture_output=True, text=True).stdout.split()


def next_page(env, shown):
    """The send assistant's page once it is another than `shown`: each page is a window of its
    own."""
    page = []

    def changed():
        page[:] = assistant(env)
        return len(page) == 1 and page != shown

    wait_for(changed, 60, "the send assistant's page did not come")
    time.sleep(1.5)  # mapped is not yet taking keys
    return list(page)


def window_place(env, window):
    shape = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=env,
                           capture_output=True, text=True).stdout
    values = dict(line.split("=") for line in shape.split())
    return int(values["X"]), int(values["Y"])


def message_over(env, box):
    """The focused window when it is a message of the program's over the box, else None."""
    focus = subprocess.run(["xdotool", "getwindowfocus"], env=env, capture_output=True,
                           text=True).stdout.strip()
    name = subprocess.run(["xdotool", "getwindowname", focus], env=env, capture_output=True,
                          text=True).stdout.strip()
    return focus if focus and focus != box and name == "tamberly" else None


def message_shot(session, box, screenshot, suffix):
    """Waits for the message over the box and takes its picture."""
    wait_for(lambda: message_over(session.env, box), 60, "no message over the box")
    time.sleep(1)
    shot(session.env, screenshot.replace(".png", suffix))


def assert_report_kept(session):
    report = open(os.path.join(session.folder, "bugreport.txt"), encoding="utf-8",
                  newline="").read()
    assert "\r\n".join(DESCRIPTION) in report, "the report stays in the bug report file"


def generic_desktop(session):
    session.env["XDG_CURRENT_DESKTOP"] = "X-Generic"
    for variable in ("MAILER", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"):
        session.env.pop(variable, None)
    # No browser either: xdg-email would offer it the mail.
    session.env["BROWSER"] = os.path.join(session.work, "no-browser")


def close_editor(session, editor):
    box, width, height = box_geometry(session.env)
    xdo(session.env, "mousemove", "--window", box, width - 86, height - 28, "click", "1")
    assert editor.wait(60) == 1, "the editor did not end with the close action's code"


def check_attachments(session, screenshot):
    record, _ = register_mail_program(session, "thunderbird")
    editor, box, place = crash_and_send(session, screenshot)
    wait_for(lambda: os.path.exists(record), 60, "the mail program was not called")
    arguments = open(record).read().split("\n")
    assert arguments[0] == "-compose", arguments
    compose = arguments[1]
    attached = compose.split("attachment='")[1].split("'")[0].split(",")
    names = [os.path.basename(path) for path in attached]
    assert names == ["bugreport.txt", "screenshot.png"], compose
    report = open(attached[0], encoding="utf-8", newline="").read()
    assert "contact name      : " + NAME in report, report[:1500]
    assert "contact email     : " + EMAIL in report, report[:1500]
    assert "\r\n".join(DESCRIPTION) in report, report[-1500:]
    assert "exception class   : QelException" in report, report[:1500]
    checked = subprocess.run(["pngcheck", attached[1]], capture_output=True, text=True)
    assert checked.returncode == 0 and "OK" in checked.stdout, checked.stdout + checked.stderr
    assert "to='support@tamberly3000.example,'" in compose, compose
    # A mail being written is no delivery: the report stays, and the message says so.
    message_shot(session, box, screenshot, "_attached.png")
    assert_report_kept(session)
    xdo(session.env, "key", "Return")
    time.sleep(1)
    # Out of the topmost order, and in its place.
    assert box_geometry(session.env)[0] == box
    assert window_place(session.env, box) == place, \
        "the box moved after the hand-off: %s, was %s" % (window_place(session.env, box), place)
    state = subprocess.run(["xprop", "-id", box, "_NET_WM_STATE"], env=session.env,
                           capture_output=True, text=True).stdout
    assert "_NET_WM_STATE_ABOVE" not in state, state
    close_editor(session, editor)


def check_mailto_end(session, screenshot):
    record, bin_dir = register_mail_program(session, "mailer")
    # A composer that fails: xdg-email as it ends when no mail program can take the mail.
    write_program(os.path.join(bin_dir, "xdg-email"), "exit 3\n")
    session.env["PATH"] = bin_dir + ":" + session.env["PATH"]
    editor, box, _ = crash_and_send(session, screenshot)
    wait_for(lambda: os.path.exists(record), 60, "the mailto handler was not called")
    url = open(record).read().strip()
    assert url.startswith("mailto:support@tamberly3000.example?subject="), url
    # The message over the box that names the kept file (its text is checked where the send
    # is tested in the program; here it must be there and be looked at in the screenshot).
    wait_for(lambda: message_over(session.env, box), 60, "no message over the box")
    time.sleep(1)
    shot(session.env, screenshot.replace(".png", "_mailto.png"))
    report_file = os.path.join(session.folder, "bugreport.txt")
    xdo(session.env, "key", "Return")
    time.sleep(1)
    close_editor(session, editor)
    report = open(report_file, encoding="utf-8", newline="").read()
    assert "\r\n".join(DESCRIPTION) in report, "the report stays in the bug report file"


def check_generic_handler(session, screenshot):
    """The real xdg-email with a mailto handler it has no way to attach for: the handler gets a
    URL, the report stays in its file."""
    record, _ = register_mail_program(session, "mailer")
    generic_desktop(session)
    editor, box, _ = crash_and_send(session, screenshot)
    wait_for(lambda: os.path.exists(record), 60, "the mailto handler was not called")
    url = open(record).read().strip()
    assert url.startswith("mailto:support@tamberly3000.example?"), url
    assert "&attach=" in url, url
    kept_and_told(session, editor, box, screenshot, "_generic.png")


def check_no_mail_program(session, screenshot):
    generic_desktop(session)
    editor, box, _ = crash_and_send(session, screenshot)
    kept_and_told(session, editor, box, screenshot, "_none.png")


def kept_and_told(session, editor, box, screenshot, suffix):
    """The message over the box is shot and answered, the report stays, the editor closes."""
    message_shot(session, box, screenshot, suffix)
    assert_report_kept(session)
    xdo(session.env, "key", "Return")
    time.sleep(1)
    close_editor(session, editor)


def check_hanging_composer(session, screenshot):
    """xdg-email that never returns: the sending window says what is going on, and a close
    pressed meanwhile ends the editor once the wait is over."""
    _, bin_dir = register_mail_program(session, "mailer")
    write_program(os.path.join(bin_dir, "xdg-email"), "exec sleep 120 >/dev/null 2>&1\n")
    session.env["PATH"] = bin_dir + ":" + session.env["PATH"]
    editor, box, _ = crash_and_send(session, screenshot)
    wait_for(lambda: sending_window(session.env), 30, "no window while the mail program opens")
    shot(session.env, screenshot.replace(".png", "_opening.png"))
    _, width, height = box_geometry(session.env)
    xdo(session.env, "mousemove", "--window", box, width - 86, height - 28, "click", "1")
    time.sleep(1)
    assert editor.poll() is None, "the close came before the send was over"
    message_shot(session, box, screenshot, "_hanging.png")
    xdo(session.env, "key", "Return")
    assert editor.wait(60) == 1, "the close pressed during the send was lost"
    assert_report_kept(session)


def sending_window(env):
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                           "^Sending bug report...$"], env=env, capture_output=True,
                          text=True).stdout.split()


def main(program, screenshot):
    if xvfb_check.missing_tools():
        return 77
    for check in (check_attachments, check_generic_handler, check_mailto_end,
                  check_no_mail_program, check_hanging_composer):
        session = editor_session.Session(program, (1280, 800))
        try:
            check(session, screenshot)
        finally:
            session.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
