"""Outside reader for the picture tests: makes PNG fixtures with Pillow and reads back what
the program wrote, so that neither side is checked by the code under test.

make-fixtures DIR      PNG fixtures for the same-size import, each with NAME.expected
                       holding the pixels an import must give (B, G, R, A per pixel)
png-read FILE OUT      prints the PNG's header facts as JSON, writes its RGBA pixels to OUT
gif-read FILE DIR      prints the GIF's frame facts as JSON, writes frame I's RGBA to DIR/I.rgba
"""
import json
import struct
import sys
import zlib
from pathlib import Path

import numpy as np
from PIL import Image

W, H = 72, 128


def expected_import(rgba):
    """B, G, R, A bytes of an import: fully transparent pixels become transparent white."""
    out = rgba.copy()
    out[out[..., 3] == 0] = (255, 255, 255, 0)
    return out[..., [2, 1, 0, 3]].tobytes()


def gradient(channels):
    y, x = np.mgrid[0:H, 0:W]
    planes = [(x * 3) % 256, (y * 2) % 256, (x + y) % 256, ((x * y) % 5) * 60 + 15]
    return np.stack(planes[:channels], axis=-1).astype(np.uint8)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png_file(rgb, compressed, interlaced):
    height, width, _ = rgb.shape
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, int(interlaced))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", compressed)
            + chunk(b"IEND", b""))


def raw_rows(rgb, interlaced):
    """The filtered rows (filter 0), in the seven passes of Adam7 when interlaced."""
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4),
              (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)] if interlaced else [(0, 0, 1, 1)]
    raw = b""
    for x0, y0, dx, dy in passes:
        sub = rgb[y0::dy, x0::dx]
        if sub.size:
            raw += b"".join(b"\0" + row.tobytes() for row in sub)
    return raw


def adam7_png(rgb):
    """An interlaced 8-bit RGB PNG, written by hand (Pillow writes no interlaced PNGs)."""
    return png_file(rgb, zlib.compress(raw_rows(rgb, True)), True)


def bomb_png(rgb, interlaced):
    """A PNG whose compressed data goes on for 400 MB of zeros after the picture."""
    packer = zlib.compressobj(9)
    data = packer.compress(raw_rows(rgb, interlaced)) + packer.flush(zlib.Z_FULL_FLUSH)
    # A fully flushed block depends on nothing before it, so it can be repeated as it is.
    zeros = packer.compress(bytes(1 << 20)) + packer.flush(zlib.Z_FULL_FLUSH)
    return png_file(rgb, data + zeros * 400 + packer.flush(), interlaced)


def make_fixtures(folder):
    d = Path(folder)

    def save(name, image, expected_rgba=None, **options):
        image.save(d / f"{name}.png", **options)
        if expected_rgba is not None:
            (d / f"{name}.expected").write_bytes(expected_import(expected_rgba))

    rgba = gradient(4)
    rgba[::7, ::5, 3] = 0
    rgba[1::9, 2::4, 3] = 255
    save("rgba", Image.fromarray(rgba, "RGBA"), rgba)

    rgb = gradient(3)
    opaque = lambda a: np.dstack([a, np.full(a.shape[:2], 255, np.uint8)])
    save("rgb", Image.fromarray(rgb, "RGB"), opaque(rgb))

    grey = gradient(1)[..., 0]
    save("grey", Image.fromarray(grey, "L"), opaque(np.dstack([grey] * 3)))

    grey16 = grey.astype(np.uint16) * 257
    save("grey16", Image.fromarray(grey16, "I;16"), opaque(np.dstack([grey] * 3)))

    palette = [(10, 20, 30), (200, 100, 50), (0, 255, 0), (255, 255, 255)]
    alphas = [0, 128, 255, 255]
    indices = (gradient(1)[..., 0] % 4).astype(np.uint8)
    paletted = Image.fromarray(indices, "P")
    paletted.putpalette([c for rgb_ in palette for c in rgb_])
    pal_rgba = np.array([p + (a,) for p, a in zip(palette, alphas)], np.uint8)[indices]
    save("palette_trns", paletted, pal_rgba, transparency=bytes(alphas))

    (d / "interlaced.png").write_bytes(adam7_png(rgb))
    (d / "interlaced.expected").write_bytes(expected_import(opaque(rgb)))

    save("wrong_size", Image.new("RGB", (32, 32), (1, 2, 3)))
    save("wide_65608", Image.new("RGB", (65536 + W, H), (9, 9, 9)))
    save("over_limit", Image.new("L", (16385, 1)))
    (d / "bomb.png").write_bytes(bomb_png(rgb, False))
    # One row: the last pass of Adam7 is empty.
    (d / "bomb_thin_interlaced.png").write_bytes(bomb_png(rgb[:1], True))
    (d / "text.png").write_text("This is not a picture.\n")
    whole = (d / "rgb.png").read_bytes()
    (d / "truncated.png").write_bytes(whole[: len(whole) * 2 // 3])


def png_read(path, out):
    data = Path(path).read_bytes()
    idat = data.index(b"IDAT")
    image = Image.open(path)
    facts = {
        "mode": image.mode,
        "size": list(image.size),
        "interlaced": bool(image.info.get("interlace")),
        "transparency": list(image.info.get("transparency", ())),
        "color_type": data[25],
        "bit_depth": data[24],
        "zlib_level_flag": data[idat + 5] >> 6,
    }
    Path(out).write_bytes(image.convert("RGBA").tobytes())
    print(json.dumps(facts))


def gif_read(path, folder):
    image = Image.open(path)
    frames = []
    for i in range(image.n_frames):
        image.seek(i)
        frames.append({
            "duration": image.info.get("duration"),
            "disposal": image.disposal_method,
            "transparency": image.info.get("transparency"),
            "palette_size": len(image.palette.palette) // 3 if image.palette else 0,
        })
        Path(folder, f"{i}.rgba").write_bytes(image.convert("RGBA").tobytes())
    print(json.dumps({"size": list(image.size), "loop": image.info.get("loop"),
                      "frames": frames}))


if __name__ == "__main__":
    command, *args = sys.argv[1:]
    {"make-fixtures": make_fixtures, "png-read": png_read, "gif-read": gif_read}[command](*args)
