#!/usr/bin/python3
"""Walks a project file by its published layout and prints what it holds as JSON.

Usage: vlp_reader.py FILE API_KEY
Exits 1 with a message on any departure from the layout.
"""
import hashlib
import json
import struct
import sys

ICON_W, ICON_H = 32, 32
MODE_IMAGE_SIZES = {0: (72, 128), 1: (225, 225), 2: (384, 384)}
SECTION_ORDER = ["AInfo", "AAnimList", "ATilePrevGrid", "AImages",
                 "AWorkTimeHash", "ASelSubImg", "AColorPalette"]


class LayoutError(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise LayoutError(f"file ends at {len(self.data)}, wanted {n} bytes at {self.pos}")
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def int32(self):
        return struct.unpack("<i", self.take(4))[0]

    def point(self):
        return list(struct.unpack("<ii", self.take(8)))

    def field(self):
        block = self.take(256)
        return block[1:1 + block[0]]


def read(path, api_key):
    data = open(path, "rb").read()
    r = Reader(data)
    out = {"size": len(data), "magic": data[:4].hex(), "tags": []}
    if r.int32() != -384:
        raise LayoutError("bad magic")
    image_w = image_h = None
    while r.pos < len(data):
        offset = r.pos
        tag = r.field().decode("ascii")
        out["tags"].append([tag, offset])
        if tag == "AInfo":
            mode = r.take(1)[0]
            out["mode"] = mode
            out["imageSize"] = r.point()
            out["cellSize"] = r.point()
            out["lastCell"] = r.point()
            out["current"] = r.int32()
            out["currentCell"] = r.point()
            image_w, image_h = MODE_IMAGE_SIZES.get(mode, out["imageSize"])
        elif tag == "AAnimList":
            count = r.int32() + 1
            out["animCountField"] = count - 1
            out["animation"] = [r.field().decode("latin-1") for _ in range(count)]
        elif tag == "ATilePrevGrid":
            # column by column: cell (c, r) at 8 * (7c + r)
            points = [r.point() for _ in range(49)]
            out["tileGrid"] = [[points[7 * c + row] for row in range(7)] for c in range(7)]
        elif tag == "AImages":
            count = r.int32() + 1
            layers = []
            for _ in range(count):
                name = r.field().decode("utf-8", "replace")
                image = r.take(image_w * image_h * 4)
                icon = r.take(ICON_W * ICON_H * 4)
                visible = r.take(1)[0]
                if visible not in (0, 1):
                    raise LayoutError(f"visible byte {visible}")
                b, g, rr, a = image[0:4]
                layers.append({
                    "name": name,
                    "visible": visible,
                    "firstPixel": (a << 24) | (rr << 16) | (g << 8) | b,
                    "imageMd5": hashlib.md5(image).hexdigest(),
                    "iconMd5": hashlib.md5(icon).hexdigest(),
                })
            out["layers"] = layers
        elif tag == "AWorkTimeHash":
            work_time = r.int32()
            project_id = r.field()
            stored = r.field().decode("ascii")
            expected = hashlib.sha256(
                api_key.encode() + str(work_time).encode() + project_id).hexdigest().upper()
            out["workTime"] = work_time
            out["projectId"] = project_id.decode("latin-1")
            out["hashOk"] = stored == expected
        elif tag == "ASelSubImg":
            out["selection"] = r.field().decode("ascii")
        elif tag == "AColorPalette":
            out["palette"] = list(struct.unpack("<400i", r.take(1600)))
        else:
            raise LayoutError(f"unknown tag {tag!r} at {offset}")

    if [t for t, _ in out["tags"]] != SECTION_ORDER:
        raise LayoutError(f"sections out of order: {out['tags']}")
    n = len(out["animation"])
    layer_size = 256 + image_w * image_h * 4 + ICON_W * ICON_H * 4 + 1
    x = 1465 + 256 * n + len(out["layers"]) * layer_size
    expected_offsets = [4, 297, 557 + 256 * n, 1205 + 256 * n, x, x + 772, x + 1284]
    if [o for _, o in out["tags"]] != expected_offsets:
        raise LayoutError(f"tag offsets {out['tags']} differ from {expected_offsets}")
    if len(data) != x + 3140:
        raise LayoutError(f"size {len(data)} differs from {x + 3140}")
    return out


def main():
    try:
        print(json.dumps(read(sys.argv[1], sys.argv[2])))
    except LayoutError as e:
        print(f"layout error: {e}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
