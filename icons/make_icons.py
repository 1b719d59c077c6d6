#!/usr/bin/env python3
"""Draws the launcher's application icon and writes its three forms.

The icon is a grass-topped block in flat pixel art, drawn on a 16 by 16
grid and scaled up with nearest-neighbour sampling, so every size keeps
hard pixel edges. Outputs, next to this script:

  icon.png       256 x 256 RGBA
  icon.ico       six 32-bit images stored as PNG: 16, 24, 32, 48, 64, 256
  icon-32.rgba   the 32 x 32 image as raw RGBA rows, top row first
                 (4,096 bytes), which the window host embeds

Only the standard library (zlib included) is used; the output is the same
on every run.
"""

import os
import struct
import zlib

GRID = 16
ICO_SIZES = (16, 24, 32, 48, 64, 256)

# Palette (RGBA).
CLEAR = (0, 0, 0, 0)
OUTLINE = (18, 16, 20, 255)
GRASS_TOP = (124, 204, 60, 255)
GRASS_SHINE = (168, 230, 92, 255)
GRASS_LIT = (92, 168, 44, 255)
GRASS_SHADE = (62, 126, 34, 255)
DIRT_LIT = (176, 120, 72, 255)
DIRT_SHADE = (122, 80, 48, 255)
DIRT_SPECK = (92, 60, 36, 255)

# Grass hangs one pixel lower in these columns; the dirt has a few darker
# specks, and the top a few light blades.
DRIPS = {2, 5, 10, 13}
SPECKS = {(2, 10), (4, 8), (5, 12), (10, 9), (12, 11), (13, 8), (7, 13), (9, 12)}
SHINE = {(7, 1), (5, 3), (10, 3), (8, 5)}


def grid_pixels():
    """The block seen from above one corner: a hexagonal outline around a
    grass top, a lit left side and a shaded right side, with a band of
    grass hanging over both sides. Rows top first."""
    pixels = []
    for y in range(GRID):
        row = []
        for x in range(GRID):
            left = x < GRID // 2
            u = x if left else GRID - 1 - x   # distance from the outer edge
            top = 3 - u // 2                  # outline above, 2:1 slope
            bottom = 12 + u // 2              # outline below
            edge = 4 + u // 2                 # where the top meets the side
            if y < top or y > bottom:
                colour = CLEAR
            elif y == top or y == bottom or u == 0:
                colour = OUTLINE
            elif y < edge:
                colour = GRASS_SHINE if (x, y) in SHINE else GRASS_TOP
            elif y < edge + 2 or (y == edge + 2 and x in DRIPS):
                colour = GRASS_LIT if left else GRASS_SHADE
            elif (x, y) in SPECKS:
                colour = DIRT_SPECK
            else:
                colour = DIRT_LIT if left else DIRT_SHADE
            row.append(colour)
        pixels.append(row)
    return pixels


def scaled(pixels, size):
    """Nearest-neighbour scaling of the grid to size x size, as RGBA bytes."""
    out = bytearray()
    for y in range(size):
        row = pixels[y * GRID // size]
        for x in range(size):
            out.extend(row[x * GRID // size])
    return bytes(out)


def png(rgba, size):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    stride = size * 4
    raw = b"".join(b"\x00" + rgba[y * stride:(y + 1) * stride] for y in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    """An icon file of (size, png bytes) entries, each a 32-bit image."""
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = len(head) + 16 * len(images)
    entries = b""
    data = b""
    for size, blob in images:
        dim = 0 if size >= 256 else size  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset + len(data))
        data += blob
    return head + entries + data


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    pixels = grid_pixels()

    def write(name, data):
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)

    write("icon.png", png(scaled(pixels, 256), 256))
    write("icon.ico", ico([(s, png(scaled(pixels, s), s)) for s in ICO_SIZES]))
    rgba32 = scaled(pixels, 32)
    assert len(rgba32) == 4096
    write("icon-32.rgba", rgba32)


if __name__ == "__main__":
    main()
