#!/usr/bin/python3
"""Writes the crash reporter's assistant pages as binary form streams (resources/assistant/).

Run it again only to change a page; the stream files are committed.
"""
import os
import struct

OUT = os.path.join(os.path.dirname(__file__), "..", "resources", "assistant")


def short(text):
    data = text.encode("utf-8")
    assert len(data) < 256
    return bytes([len(data)]) + data


def value(v):
    """Booleans as types 8/9, small integers as 2, strings as 6, ('ident', x) as 7."""
    if isinstance(v, bool):
        return bytes([9 if v else 8])
    if isinstance(v, int):
        if -128 <= v < 128:
            return bytes([2]) + struct.pack("<b", v)
        if -32768 <= v < 32768:
            return bytes([3]) + struct.pack("<h", v)
        return bytes([4]) + struct.pack("<i", v)
    if isinstance(v, tuple):
        return bytes([7]) + short(v[1])
    data = v.encode("utf-8")
    if len(data) < 256:
        return bytes([6]) + short(v)
    return bytes([12]) + struct.pack("<I", len(data)) + data


def obj(cls, name, props, children=()):
    out = short(cls) + short(name)
    for key, v in props:
        out += short(key) + value(v)
    out += b"\0"
    for child in children:
        out += child
    return out + b"\0"


def buttons(continue_enabled=True, skip_enabled=True):
    return [
        obj("TNVButton", "ContinueBtn", [("Caption", "Continue"), ("Enabled", continue_enabled),
                                         ("NoOwnerDraw", False), ("Visible", True)]),
        obj("TNVButton", "SkipBtn", [("Caption", "Skip"), ("Enabled", skip_enabled),
                                     ("Visible", True)]),
        obj("TNVButton", "CancelBtn", [("Caption", "Cancel"), ("Enabled", True),
                                       ("Visible", True)]),
    ]


def edit(name, lines, optional, output, own_section):
    return obj("TNVEdit", name, [
        ("Lines", lines), ("Optional", optional), ("Colored", True), ("Valid", True),
        ("Text", ""), ("OutputName", output),
        ("OutputType", ("ident", "nvoOwnSection" if own_section else "nvoHeader"))])


def page(cls, name, props, children):
    return b"TPF0" + obj(cls, name, props, children)


FORMS = {
    "TQECONTACTFORM": page("TQEContactForm", "ContactForm", [
        ("Message", "Contact Information"), ("MinWidth", 0),
        ("OnAction", "qelExcept.HandleContactForm"), ("Timer", 0)],
        buttons(skip_enabled=False) + [
            obj("TNVLabel", "Label1", [("Caption", "your name:")]),
            edit("NameEdit", 1, True, "contact name", False),
            obj("TNVLabel", "Label2", [("Caption", "your email:")]),
            edit("EmailEdit", 1, False, "contact email", False),
            obj("TNVCheckBox", "MemCheck", [("Caption", "remember me"), ("Checked", False),
                                            ("OutputName", "")]),
        ]),
    "TQEDETAILSFORM": page("TQEDetailsForm", "DetailsForm", [
        ("Message", "Error Details"), ("MinWidth", 0), ("OnAction", ""), ("Timer", 0)],
        buttons() + [
            obj("TNVLabel", "Label1", [("Caption", "in which situation did the error occur?")]),
            edit("DetailsMemo", 9, False, "error details", True),
        ]),
    "TQESCRSHOTFORM": page("TQEScrShotForm", "ScrShotForm", [
        ("ActiveControl", ("ident", "ContinueBtn")), ("Message", "Screenshot Configuration"),
        ("MinWidth", 0), ("OnAction", "qelExcept.HandleScreenshotForm"), ("Timer", 250)],
        buttons(skip_enabled=False) + [
            obj("TNVCheckBox", "AttachCheck", [
                ("Caption", "attach a screenshot to the bug report"), ("Checked", True)]),
            obj("TNVImage", "ScrShotImg", [("Border", True), ("Clickable", True), ("File", ""),
                                           ("Width", 0), ("Height", 0)]),
            obj("TNVLabel", "Label1", [("Caption", "(click to edit image)")]),
        ]),
}

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, data in FORMS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
