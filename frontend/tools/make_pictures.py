#!/usr/bin/env python3
"""Draws the launcher's pictures in a flat, blocky pixel-art style.

Each picture is painted on a small grid of cells and scaled up with hard
edges to its final size, then written as PNG with zlib (standard library
only). Beside each picture go smaller copies for the sizes at which the page
draws it, from the same cells: `<name>-<width>.png` for every width of
VARIANTS (src/pictures.ts names the same widths). logo.jpg is converted from
the logo PNG with ImageMagick when it is available. Run once from frontend/:
python3 tools/make_pictures.py
"""

import os
import random
import shutil
import struct
import subprocess
import sys
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'public', 'images')


# ---------------------------------------------------------------- PNG writer

def write_png(path, grid, width, height, alpha):
    """grid: rows of colour tuples (RGB or RGBA); scaled to width x height."""
    gh, gw = len(grid), len(grid[0])
    xs = [x * gw // width for x in range(width)]
    channels = 4 if alpha else 3
    cache = {}
    raw = bytearray()
    for y in range(height):
        gy = y * gh // height
        row = cache.get(gy)
        if row is None:
            src = grid[gy]
            line = bytearray(b'\x00')
            for gx in xs:
                c = src[gx]
                if alpha:
                    line += bytes((c[0], c[1], c[2], c[3] if len(c) > 3 else 255))
                else:
                    line += bytes(c[:3])
            row = bytes(line)
            cache = {gy: row}
        raw += row

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)

    colour_type = 6 if alpha else 2
    header = struct.pack('>IIBBBBB', width, height, 8, colour_type, 0, 0, 0)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(data)
    print(f'{os.path.basename(path)}: {width}x{height} {"RGBA" if alpha else "RGB"}, {len(data)} bytes')
    assert channels in (3, 4)


def blank(w, h, colour=(0, 0, 0, 0)):
    return [[colour for _ in range(w)] for _ in range(h)]


def from_art(art, palette):
    """Cells from a text drawing: each character names a palette colour."""
    return [[palette[ch] for ch in line] for line in art]


def shade(c, f):
    return tuple(max(0, min(255, int(v * f))) for v in c[:3]) + tuple(c[3:])


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


# ------------------------------------------------------------------- icons

T = (0, 0, 0, 0)
K = (17, 17, 17, 255)

HOME = [
    '.........................',
    '............KK...........',
    '..........KKrrKK.........',
    '........KKrrRRrrKK..KKK..',
    '......KKrrRRrrRRrrKKKcK..',
    '....KKrrRRrrRRrrRRrrKcK..',
    '..KKrrRRrrRRrrRRrrRRrrKK.',
    '.KrrRRrrRRrrRRrrRRrrRRrrK',
    '.KKKKKKKKKKKKKKKKKKKKKKKK',
    '..KwwwwwwwwwwwwwwwwwwwwK.',
    '..KwWwWwWwWwWwWwWwWwWwwK.',
    '..KwwKKKKwwwwwwwKKKKKwwK.',
    '..KwWKbBKwWwWwWwKbBbKwwK.',
    '..KwwKBbKwwKKKwwKBbBKwwK.',
    '..KwWKKKKwWKddKwKKKKKwwK.',
    '..KwwwwwwwwKddKwwwwwwwwK.',
    '..KwWwWwWwWKdyKwWwWwWwwK.',
    '..KwwwwwwwwKddKwwwwwwwwK.',
    '.KKKKKKKKKKKKKKKKKKKKKKKK',
    'KgGgGgGgGgGgGgGgGgGgGgGgK',
    'KeEeEeEeEeEeEeEeEeEeEeEeK',
    'KKKKKKKKKKKKKKKKKKKKKKKKK',
]
HOME_PAL = {
    '.': T, 'K': K,
    'r': (178, 62, 48, 255), 'R': (204, 84, 60, 255),
    'c': (120, 120, 120, 255),
    'w': (214, 178, 120, 255), 'W': (196, 158, 102, 255),
    'b': (110, 190, 240, 255), 'B': (150, 215, 250, 255),
    'd': (120, 78, 40, 255), 'y': (240, 210, 80, 255),
    'g': (103, 185, 55, 255), 'G': (84, 160, 44, 255),
    'e': (134, 96, 58, 255), 'E': (112, 80, 48, 255),
}

GAME = [
    '................',
    '.......KK.......',
    '.....KKggKK.....',
    '...KKgGggGgKK...',
    '.KKgGgggGggGgKK.',
    'KgGggGgGgggGggGK',
    'KKKgGggGgGgggKKK',
    'KddKKKgGggKKKllK',
    'KdDddKKKKKKlLllK',
    'KdgdDdKddKlLlglK',
    'KddDddKdDKllLllK',
    'KdDddDKddKlLllLK',
    'KddDdddKKllLlLlK',
    '.KKdDddKKlLlKK..',
    '...KKddKKllKK...',
    '.....KKKKKK.....',
]
GAME_PAL = {
    '.': T, 'K': K,
    'g': (103, 185, 55, 255), 'G': (126, 204, 70, 255),
    'd': (134, 96, 58, 255), 'D': (110, 78, 46, 255),
    'l': (168, 122, 76, 255), 'L': (150, 106, 64, 255),
}

NEWS = [
    '................',
    '..KKKKKKKKKKKK..',
    '.KppppppppppppK.',
    '.KpKKKKKKKKKKpK.',
    '.KpKrrrrrrrrKpK.',
    '.KpKKKKKKKKKKpK.',
    '.KppppppppppppK.',
    '.KpssssspggggpK.',
    '.KpppppppgGggpK.',
    '.KpssssspggGgpK.',
    '.KpppppppgggGpK.',
    '.KpssssspppppK.',
    '.KppppppppppppK.',
    '.KpsssssssssspK.',
    '.KppppppppppppK.',
    '..KKKKKKKKKKKK..',
]
NEWS_PAL = {
    '.': T, 'K': K,
    'p': (232, 224, 200, 255), 'r': (196, 60, 52, 255),
    's': (90, 90, 96, 255),
    'g': (103, 185, 55, 255), 'G': (121, 217, 248, 255),
}

SETTINGS = [
    '................',
    '......KKKK......',
    '..KK..KmmK..KK..',
    '.KmmKKKmmKKKmmK.',
    '.KmmmmmmmmmmmmK.',
    '..KmmmMMMMmmmK..',
    '..KmmMKKKKMmmK..',
    'KKKmmMK..KMmmKKK',
    'KmmmmMK..KMmmmmK',
    'KKKmmMKKKKMmmKKK',
    '..KmmmMMMMmmmK..',
    '..KmmmmmmmmmmK..',
    '.KmmKKKmmKKKmmK.',
    '.KmmK.KmmK.KmmK.',
    '..KK..KKKK..KK..',
    '................',
]
SETTINGS_PAL = {
    '.': T, 'K': K,
    'm': (170, 176, 184, 255), 'M': (120, 126, 134, 255),
}


def normalise(art):
    width = max(len(line) for line in art)
    return [line.ljust(width, '.') for line in art]


# ------------------------------------------------------------------ scenes

SKY_TOP = (58, 110, 190)
SKY_LOW = (150, 200, 240)


def landscape(gw, gh, seed, night=False):
    rnd = random.Random(seed)
    grid = []
    top, low = ((14, 18, 44), (52, 60, 110)) if night else (SKY_TOP, SKY_LOW)
    bands = 8
    for y in range(gh):
        band = min(bands - 1, y * bands // max(1, int(gh * 0.7)))
        c = mix(top, low, band / (bands - 1))
        grid.append([c] * gw)

    def put(x, y, c):
        if 0 <= x < gw and 0 <= y < gh:
            grid[y][x] = c

    def rect(x0, y0, w, h, c):
        for yy in range(y0, y0 + h):
            for xx in range(x0, x0 + w):
                put(xx, yy, c)

    if night:
        for _ in range(gw * gh // 160):
            put(rnd.randrange(gw), rnd.randrange(int(gh * 0.55)), (230, 230, 250) if rnd.random() < 0.7 else (250, 220, 140))
        mx, my, mr = int(gw * 0.78), int(gh * 0.16), max(4, gh // 14)
        rect(mx, my, mr, mr, (236, 236, 220))
        rect(mx + mr // 3, my + mr // 4, mr // 3, mr // 3, (206, 206, 192))
    else:
        sx, sy, sr = int(gw * 0.14), int(gh * 0.12), max(5, gh // 10)
        rect(sx - 1, sy - 1, sr + 2, sr + 2, (255, 236, 150))
        rect(sx, sy, sr, sr, (255, 250, 210))
        for _ in range(max(3, gw // 30)):
            cx, cy = rnd.randrange(gw), rnd.randrange(int(gh * 0.08), int(gh * 0.35))
            cw = rnd.randrange(gw // 16, gw // 7)
            rect(cx, cy, cw, max(2, gh // 40), (246, 248, 252))
            rect(cx + cw // 5, cy - max(2, gh // 40), cw * 3 // 5, max(2, gh // 40), (246, 248, 252))
            rect(cx, cy + max(2, gh // 40), cw, 1, (214, 224, 238))

    # far mountains: stepped peaks with snow on the high ones
    far = (70, 84, 120) if night else (98, 128, 168)
    far_dark = (58, 70, 104) if night else (84, 112, 152)
    cap = (170, 180, 210) if night else (236, 242, 250)
    peaks = []
    cx = rnd.randrange(0, 20)
    while cx < gw + 20:
        peaks.append((cx, rnd.uniform(gh * 0.2, gh * 0.42), rnd.uniform(0.5, 0.9)))
        cx += rnd.randrange(max(12, gw // 10), max(20, gw // 5))
    for x in range(gw):
        best, side = gh, 0
        for px, ph, slope in peaks:
            h = ph + abs(x - px) * slope
            if h < best:
                best, side = h, (1 if x > px else 0)
        h = int(best // 2 * 2)
        for y in range(max(0, h), gh):
            put(x, y, far_dark if side else far)
        if h < gh * 0.32:
            for y in range(max(0, h), min(gh, h + 3)):
                put(x, y, cap)

    # middle hills: rolling green steps in front of the mountains
    mid, mid_top = ((34, 64, 44), (40, 76, 50)) if night else ((74, 142, 70), (92, 164, 80))
    m = int(gh * 0.6)
    x = 0
    while x < gw:
        run = rnd.randrange(4, 12)
        m += rnd.choice((-2, -1, 0, 1, 2))
        m = max(int(gh * 0.5), min(int(gh * 0.66), m))
        for xx in range(x, min(gw, x + run)):
            for y in range(m, gh):
                put(xx, y, mid_top if y == m else mid)
            if rnd.random() < 0.12:
                put(xx, m - 1, mid_top)
        x += run

    # near hills: grass over dirt over stone, in steps of whole blocks
    grass, grass2 = ((44, 96, 40), (52, 110, 46)) if night else ((103, 185, 55), (90, 168, 48))
    dirt, dirt2 = ((70, 52, 36), (60, 44, 30)) if night else ((134, 96, 58), (118, 84, 50))
    stone, stone2 = ((70, 70, 78), (60, 60, 68)) if night else ((128, 128, 134), (112, 112, 118))
    water = (30, 52, 110) if night else (52, 120, 210)
    ground = [0] * gw
    g = int(gh * 0.72)
    x = 0
    while x < gw:
        run = rnd.randrange(3, 9)
        g += rnd.choice((-1, 0, 0, 1))
        g = max(int(gh * 0.64), min(int(gh * 0.8), g))
        for xx in range(x, min(gw, x + run)):
            ground[xx] = g
        x += run
    lake0, lake1 = int(gw * 0.55), int(gw * 0.72)
    water_level = min(ground[lake0 - 1], ground[lake1]) + 1
    for x in range(lake0, lake1):
        edge = min(x - lake0, lake1 - 1 - x)
        ground[x] = water_level + min(5, 1 + edge // 2)
    for x in range(gw):
        g = ground[x]
        for y in range(g, gh):
            d = y - g
            if d == 0:
                c = grass if (x + y) % 3 else grass2
            elif d < 6:
                c = dirt if rnd.random() < 0.8 else dirt2
            else:
                depth = min(1.0, (y - g) / (gh * 0.5))
                c = stone if rnd.random() < 0.85 else stone2
                c = shade(c, 1.0 - 0.45 * depth)
                if rnd.random() < 0.01:
                    c = (232, 200, 90) if not night else (120, 220, 240)
            put(x, y, c)
        if lake0 <= x < lake1:
            for y in range(water_level, g):
                put(x, y, water if (x + y) % 5 else shade(water + (255,), 1.15)[:3])

    # trees
    trunk, leaves, leaves2 = ((60, 42, 26), (28, 70, 32), (34, 84, 38)) if night else ((110, 76, 40), (52, 130, 44), (64, 150, 52))
    x = rnd.randrange(2, 8)
    while x < gw - 4:
        if not (lake0 - 4 <= x < lake1 + 1):
            g = ground[x]
            th = rnd.randrange(3, 6)
            rect(x + 1, g - th, 1, th, trunk)
            for yy in range(g - th - 4, g - th + 1):
                for xx in range(x - 1, x + 4):
                    put(xx, yy, leaves if (xx + yy) % 2 else leaves2)
        x += rnd.randrange(9, 22)
    return grid, ground


def hero():
    gw, gh = 192, 108
    grid, _ground = landscape(gw, gh, 7)
    return grid


def cover():
    gw, gh = 273, 154
    grid, ground = landscape(gw, gh, 11, night=True)

    def rect(x0, y0, w, h, c):
        for yy in range(max(0, y0), min(gh, y0 + h)):
            for xx in range(max(0, x0), min(gw, x0 + w)):
                grid[yy][xx] = c

    # a blocky tower with lit windows in the middle
    cx = gw // 2 - 14
    base = max(ground[cx:cx + 28]) + 1
    stone, dark, lit = (92, 92, 104), (60, 60, 70), (250, 206, 96)
    rect(cx, base - 44, 28, 44, stone)
    for i in range(0, 28, 4):
        rect(cx + i, base - 48, 2, 4, stone)
    for yy in range(base - 40, base - 4, 8):
        for xx in (cx + 5, cx + 13, cx + 21):
            rect(xx, yy, 3, 4, lit)
    rect(cx + 11, base - 10, 6, 10, dark)
    for yy in range(base - 44, base, 3):
        rect(cx, yy, 28, 1, (84, 84, 96))
    return grid


# The widths of the smaller copies, for the sizes at which the page draws each
# picture, at one and two device pixels per CSS pixel: the navigation icons
# in the sidebar (24 pixels) and the top bar (28); the hero across the home
# view; the cover on the news cards and the rail, and on the game view.
VARIANTS = {
    'nav-home.png': (24, 28, 48, 56),
    'nav-game.png': (24, 28, 48, 56),
    'nav-news.png': (24, 28, 48, 56),
    'nav-settings.png': (24, 28, 48, 56),
    'orvane.png': (768, 1152, 1536),
    'orvanecover.png': (455, 910, 1365),
}


def write_picture(name, grid, width, height, alpha):
    """The picture and its smaller copies, each keeping its proportions."""
    write_png(os.path.join(OUT, name), grid, width, height, alpha)
    stem = name[:-len('.png')]
    for w in VARIANTS.get(name, ()):
        write_png(os.path.join(OUT, f'{stem}-{w}.png'), grid, w, max(1, round(height * w / width)), alpha)


def main():
    os.makedirs(OUT, exist_ok=True)
    icons = [
        ('nav-home.png', HOME, HOME_PAL, 1250, 1078),
        ('nav-game.png', GAME, GAME_PAL, 1024, 1024),
        ('nav-news.png', NEWS, NEWS_PAL, 1024, 1024),
        ('nav-settings.png', SETTINGS, SETTINGS_PAL, 1024, 1024),
    ]
    for name, art, pal, w, h in icons:
        write_picture(name, from_art(normalise(art), pal), w, h, alpha=True)
    write_picture('orvane.png', hero(), 1920, 1080, alpha=False)
    write_picture('orvanecover.png', cover(), 2730, 1536, alpha=False)

    logo_png = os.path.join(OUT, '.logo-source.png')
    write_png(logo_png, from_art(normalise(GAME), {**GAME_PAL, '.': (18, 18, 18, 255)}), 128, 128, alpha=False)
    convert = shutil.which('convert')
    try:
        if not convert:
            raise OSError('ImageMagick not found')
        subprocess.run([convert, logo_png, '-quality', '92', os.path.join(OUT, 'logo.jpg')], check=True)
        print('logo.jpg: 128x128 JPEG')
    except (OSError, subprocess.CalledProcessError) as error:
        print(f'{error}: logo.jpg not written', file=sys.stderr)
    finally:
        os.remove(logo_png)


if __name__ == '__main__':
    main()
