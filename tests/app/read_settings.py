#!/usr/bin/python3
"""Reads a settings file with the struct module and prints its fields as JSON.

Written from the file's byte table, independently of the C++ codec: the record size, the
49 record fields, the layout records, and whether every padding byte and every byte after a
text is zero.
"""
import json
import struct
import sys

RECORD = struct.Struct(
    "<256s4iB3xiIIBBii2xIiB3xIBBBxIIB3xiBBBBi256s256siBB256s256s256s256s256sBxi256s256sBB2xiB256s256s3x"
)
RECORD_FIELDS = (
    "mainFormName windowLeft windowTop windowWidth windowHeight windowState zoomLevel "
    "primaryColor secondaryColor updateOnStart updateEvery10Min boardScrollX boardScrollY "
    "alphaColor brushSize showGrid gridColor brushAfterColorSelect alphaOnRightClick "
    "filterOnlyCurrentColor mixerColor1 mixerColor2 showTipsOnStart mixerSteps useLayersForIcon "
    "hideHints defaultCursorOnly fileTypeLinked animBackground lastOpenPath lastSaveAsPath "
    "gradeRange gradeTwoByTwo createSampleLayers lastSeenVersion lastIconImportPath "
    "lastIconExportPath lastImageImportPath lastImageExportPath attachWindows reserved "
    "webUserName webPassword imageMode hideTileBackground statsTotalTime showWorkTime statsId "
    "statsHash"
).split()
RECORD_PADDING = [(273, 3), (298, 2), (309, 3), (319, 1), (329, 3), (2143, 1), (2662, 2), (3181, 3)]

LAYOUT = struct.Struct("<6iB256s256s3x2iB3x3i256s")
LAYOUT_FIELDS = (
    "left top width height floatingX floatingY floating dockName name dockPosition dockRow "
    "visible floatingWidth clientHeight clientWidth activePage"
).split()
LAYOUT_PADDING = [(537, 3), (549, 3)]


def short_string(raw):
    """Returns the text and whether the unused bytes are zero."""
    length = raw[0]
    return raw[1:1 + length].decode("utf-8"), not any(raw[1 + length:])


def read_fields(layout, names, data, padding):
    assert len(names) == len(layout.unpack(data))
    fields, clean = {}, all(not any(data[at:at + n]) for at, n in padding)
    for name, value in zip(names, layout.unpack(data)):
        if isinstance(value, bytes):
            value, unused_zero = short_string(value)
            clean = clean and unused_zero
        fields[name] = value
    return fields, clean


def main(path):
    assert RECORD.size == 3184 and LAYOUT.size == 820
    data = open(path, "rb").read()
    (size,) = struct.unpack_from("<i", data, 0)
    record, clean = read_fields(RECORD, RECORD_FIELDS, data[4:4 + RECORD.size], RECORD_PADDING)
    layouts = []
    tail = data[4 + RECORD.size:]
    for at in range(0, len(tail) - len(tail) % LAYOUT.size, LAYOUT.size):
        layout, layout_clean = read_fields(LAYOUT, LAYOUT_FIELDS, tail[at:at + LAYOUT.size],
                                           LAYOUT_PADDING)
        layouts.append(layout)
        clean = clean and layout_clean
    print(json.dumps({"size": size, "record": record, "layouts": layouts,
                      "trailing": len(tail) % LAYOUT.size, "zeroFilled": clean}))


if __name__ == "__main__":
    main(sys.argv[1])
