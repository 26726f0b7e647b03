"""Reference flood regions from scikit-image for the fill tests.

Usage: flood_reference.py PIXELS WIDTH HEIGHT, with PIXELS a raw little-endian 32-bit ARGB dump,
rows top-down. Reads lines "x,y,left,top,right,bottom" (the start and the clip, right and bottom
exclusive) from stdin and prints, for each, the region inside the clip as rows of 0/1 joined by
'/' on one line.
"""
import sys

import numpy as np
from skimage.segmentation import flood


def main():
    path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    pixels = np.fromfile(path, dtype="<u4").reshape(height, width)
    for line in sys.stdin:
        if not line.strip():
            continue
        x, y, left, top, right, bottom = (int(v) for v in line.split(","))
        region = flood(pixels[top:bottom, left:right], (y - top, x - left), connectivity=1)
        rows = ("".join("1" if v else "0" for v in row) for row in region)
        print("/".join(rows))


if __name__ == "__main__":
    main()
