#!/usr/bin/python3
"""Writes the exact expected values of the colour maths to tests/data/color_oracle.txt.

Run once by hand; the test reads the file and never calls this script. RGB to HLS is evaluated in
exact rational arithmetic (fractions; it equals the double evaluation for every colour); HLS to
RGB and blends follow their double evaluation. Python's round() rounds ties to even.
Lines:
  rgb2hls <TColor> <H> <L> <S>
  hls2rgb <H> <L> <S> <TColor>
  shift   <TColor> <dH> <dL> <dS> <TColor>
  blend   <TColor a> <TColor b> <ratio as float.hex> <TColor>
"""
import os
import random
from fractions import Fraction as F


def rgb_to_hls(c):
    r, g, b = c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF
    mx, mn = max(r, g, b), min(r, g, b)
    lraw = F((mx + mn) * 240 + 255, 510)
    l = round(lraw)
    if mx == mn:
        return 160, l, 0
    if lraw <= 120:
        s = round(((mx - mn) * 240 + F(mx + mn, 2)) / (mx + mn))
    else:
        s = round(((mx - mn) * 240 + F(510 - mx - mn, 2)) / (510 - mx - mn))
    rd, gd, bd = (((mx - x) * 40 + F(mx - mn, 2)) / (mx - mn) for x in (r, g, b))
    if r == mx:
        h = bd - gd
    elif g == mx:
        h = 80 + rd - bd
    else:
        h = 160 + gd - rd
    if h < 0:
        h += 240
    if h > 240:
        h -= 240
    return round(h), l, s


def hls_to_rgb(h, l, s):
    # Evaluated in double one operation at a time, as the program does (Python floats are IEEE
    # doubles and never fuse a multiply-add); only the roundings are exact, ties to even. Exact
    # rational evaluation would differ by one in a channel at some 0.01 % of inputs, where a
    # .5 tie of the rationals is not a tie of the doubles.
    if s == 0:
        v = round(l * 255 / 240)
        return v | v << 8 | v << 16
    if l <= 120:
        m2 = (l * (240 + s) + 120) / 240
    else:
        m2 = l + s - (l * s + 120) / 240
    m1 = 2 * l - m2

    def hue(x):
        while x < 0:
            x += 240
        while x > 240:
            x -= 240
        if x < 40:
            v = m1 + ((m2 - m1) * x + 20) / 40
        elif x < 120:
            v = m2
        elif x < 160:
            v = m1 + ((m2 - m1) * (160 - x) + 20) / 40
        else:
            v = m1
        return round(v)

    def channel(x):
        v = (hue(x) * 255 + 120) / 240
        return 255 if v > 255 else round(v)

    return channel(h + 80) | channel(h) << 8 | channel(h - 80) << 16


def shift(c, dh, dl, ds):
    h, l, s = rgb_to_hls(c)
    return hls_to_rgb(h + dh, min(max(l + dl, 0), 240), min(max(s + ds, 0), 240))


def blend(a, b, ratio):
    # The ratio is a double and the blend is evaluated in double, one operation at a time
    # (Python floats are IEEE doubles and never fuse a multiply-add); only the final rounding
    # is taken exactly. 1 - 0.1 rounds up to the double of 0.9 here, so ratio 0.1 gives 230
    # from 255 where exact arithmetic on the ratio's value would give 229.
    r = min(max(ratio, 0.0), 1.0)
    out = 0
    for shift_ in (0, 8, 16):
        x, y = (a >> shift_) & 0xFF, (b >> shift_) & 0xFF
        out |= round(F(x * r + y * (1.0 - r))) << shift_
    return out


def main():
    rnd = random.Random(3000)
    named = [0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFFFF, 0x000000, 0x808080, 0x563412,
             0x0100FF, 0xFF00FF, 0x010101, 0xFEFEFE]
    lines = []
    colors = named + [rnd.randrange(1 << 24) for _ in range(2000)]
    colors += [r | g << 8 | b << 16 for r in range(0, 256, 51) for g in range(0, 256, 51)
               for b in range(0, 256, 51)]
    for c in colors:
        lines.append("rgb2hls %d %d %d %d" % ((c,) + rgb_to_hls(c)))
    triples = [(h, l, s) for h in (0, 39, 40, 80, 119, 120, 159, 160, 200, 240)
               for l in (0, 1, 60, 119, 120, 121, 180, 239, 240) for s in (0, 1, 120, 239, 240)]
    triples += [(rnd.randrange(241), rnd.randrange(241), rnd.randrange(241)) for _ in range(2000)]
    triples += [(h, 120, 240) for h in (-240, -1, 241, 400, 480, 481, 720)]
    # Rational ties that are no ties in double: the green channel is 2 here, 3 in exact maths.
    triples += [(20, 1, 153), (20, 1, 168), (20, 1, 184)]
    for h, l, s in triples:
        lines.append("hls2rgb %d %d %d %d" % (h, l, s, hls_to_rgb(h, l, s)))
    shifts = [(0x0100FF, 240, 0, 0), (0xFF00FF, 220, 0, 0), (0x808080, 0, 0, 30),
              (0x808080, 0, -11, 0), (0x123456, 0, 11, 0), (0x123456, 0, -300, 0),
              (0x123456, 0, 0, 300)]
    shifts += [(rnd.randrange(1 << 24), rnd.randrange(241), rnd.randrange(-240, 241),
                rnd.randrange(-240, 241)) for _ in range(1000)]
    for c, dh, dl, ds in shifts:
        lines.append("shift %d %d %d %d %d" % (c, dh, dl, ds, shift(c, dh, dl, ds)))
    blends = [(0x000000, 0xFFFFFF, 0.9), (0x010101, 0x020202, 0.5), (0x020202, 0x030303, 0.5),
              (0xFFFFFF, 0x000000, 0.5), (0x123456, 0x654321, -1.0), (0x123456, 0x654321, 2.0),
              (0x000000, 0xFFFFFF, 0.1), (0x000000, 0xFFFFFF, 0.7)]
    blends += [(0x000000, 0xFFFFFF, 1 - i / 100.0) for i in range(101)]
    blends += [(rnd.randrange(1 << 24), rnd.randrange(1 << 24), rnd.random()) for _ in range(500)]
    for a, b, r in blends:
        lines.append("blend %d %d %s %d" % (a, b, float.hex(r), blend(a, b, r)))
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "color_oracle.txt")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
