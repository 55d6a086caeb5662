#!/usr/bin/env python3
"""Draws the Windows program's artwork and writes it as BMP and ICO files.

Usage: make_artwork.py OUTPUT_DIR

Toolbar pictures 32776-32785 (100 x 69, 24-bit), the caption bands
32790-32793 (24-bit), the sort arrows 32796/32797 (14 x 14, 16 colours)
and the icons 107 (32 x 32) and 108 (16 x 16), 24-bit. Only the standard
library is used, so the build needs nothing but Python 3.
"""

import math
import os
import struct
import sys

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
FACE = (192, 192, 192)  # button face: the colour LR_LOADMAP3DCOLORS maps
SHADOW = (128, 128, 128)
LIGHT_BLUE = (200, 224, 248)
TAB_BLUE = (150, 190, 235)
BLUE = (30, 90, 200)
DARK_BLUE = (20, 50, 120)
GREEN = (30, 160, 40)
DARK_GREEN = (10, 100, 20)
RED = (210, 30, 30)
GREY = (150, 150, 150)
DARK_GREY = (70, 70, 70)
STEEL = (170, 180, 190)
BROWN = (140, 90, 40)
YELLOW = (240, 200, 40)
PAPER = (250, 250, 245)


class Canvas:
    def __init__(self, width, height, background):
        self.width = width
        self.height = height
        self.pixels = [[background] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def rect(self, x, y, w, h, colour):
        for yy in range(max(0, y), min(self.height, y + h)):
            row = self.pixels[yy]
            for xx in range(max(0, x), min(self.width, x + w)):
                row[xx] = colour

    def frame(self, x, y, w, h, colour, thickness=1):
        self.rect(x, y, w, thickness, colour)
        self.rect(x, y + h - thickness, w, thickness, colour)
        self.rect(x, y, thickness, h, colour)
        self.rect(x + w - thickness, y, thickness, h, colour)

    def disc(self, cx, cy, radius, colour, inner=0.0):
        r2 = radius * radius
        i2 = inner * inner
        for yy in range(int(cy - radius) - 1, int(cy + radius) + 2):
            for xx in range(int(cx - radius) - 1, int(cx + radius) + 2):
                d2 = (xx - cx) ** 2 + (yy - cy) ** 2
                if i2 <= d2 <= r2:
                    self.put(xx, yy, colour)

    def line(self, x0, y0, x1, y1, colour, width=1.0):
        steps = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
        for i in range(steps + 1):
            t = i / steps
            self.disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2, colour)

    def polygon(self, points, colour):
        ys = [p[1] for p in points]
        for yy in range(int(min(ys)), int(max(ys)) + 1):
            crossings = []
            for (xa, ya), (xb, yb) in zip(points, points[1:] + points[:1]):
                if (ya <= yy < yb) or (yb <= yy < ya):
                    crossings.append(xa + (yy - ya) * (xb - xa) / (yb - ya))
            crossings.sort()
            for a, b in zip(crossings[::2], crossings[1::2]):
                for xx in range(int(math.ceil(a)), int(math.floor(b)) + 1):
                    self.put(xx, yy, colour)


# --- subjects -------------------------------------------------------------


def magnifier(c, cx, cy, radius):
    c.line(cx + radius * 0.7, cy + radius * 0.7, cx + radius * 1.8, cy + radius * 1.8, BROWN,
           max(3, radius * 0.45))
    ring = max(1.2, radius * 0.2)  # stays closed at icon sizes
    c.disc(cx, cy, radius - ring / 2, (220, 240, 255))
    c.disc(cx, cy, radius, DARK_GREY, radius - ring)


def sheet(c, x, y, w, h):
    fold = w // 4
    c.polygon([(x, y), (x + w - fold, y), (x + w, y + fold), (x + w, y + h), (x, y + h)], PAPER)
    c.line(x, y, x + w - fold, y, DARK_GREY)
    c.line(x + w - fold, y, x + w, y + fold, DARK_GREY)
    c.line(x + w, y + fold, x + w, y + h, DARK_GREY)
    c.line(x + w, y + h, x, y + h, DARK_GREY)
    c.line(x, y + h, x, y, DARK_GREY)
    for i in range(4):
        ly = y + fold + 4 + i * (h - fold - 8) // 4
        c.rect(x + 4, ly, w - 10, 2, GREY)


def plus(c, cx, cy, size, colour):
    arm = size // 3
    c.rect(cx - size // 2, cy - arm // 2, size, arm, colour)
    c.rect(cx - arm // 2, cy - size // 2, arm, size, colour)


def gear(c, cx, cy, radius, colour):
    for k in range(8):
        a = k * math.pi / 4
        c.disc(cx + math.cos(a) * radius, cy + math.sin(a) * radius, radius * 0.28, colour)
    c.disc(cx, cy, radius * 0.95, colour)
    c.disc(cx, cy, radius * 0.35, FACE)


def computer_case(c, x, y, w, h):
    c.rect(x, y, w, h, (210, 210, 215))
    c.frame(x, y, w, h, DARK_GREY, 2)
    c.rect(x + 5, y + 6, w - 10, 5, GREY)
    c.rect(x + 5, y + 14, w - 10, 5, GREY)
    c.disc(x + w // 2, y + h - 10, 3, GREEN)


def play_arrow(c, x, y, size):
    c.polygon([(x, y), (x + size, y + size // 2), (x, y + size)], GREEN)


def toolbar_start():
    c = Canvas(100, 69, FACE)
    computer_case(c, 18, 8, 30, 54)
    magnifier(c, 58, 28, 11)
    play_arrow(c, 64, 42, 20)
    return c


def toolbar_analyse():
    c = Canvas(100, 69, FACE)
    sheet(c, 25, 6, 38, 54)
    magnifier(c, 60, 32, 13)
    return c


def toolbar_recover():
    c = Canvas(100, 69, FACE)
    c.rect(25, 8, 44, 50, DARK_BLUE)
    c.rect(33, 8, 26, 16, STEEL)
    c.rect(50, 11, 5, 10, DARK_GREY)
    c.rect(31, 32, 32, 24, WHITE)
    plus(c, 72, 48, 24, GREEN)
    return c


def toolbar_recover_all():
    c = Canvas(100, 69, FACE)
    plus(c, 24, 22, 22, GREEN)
    plus(c, 50, 22, 22, GREEN)
    plus(c, 37, 46, 22, GREEN)
    c.line(64, 58, 84, 20, BROWN, 4)
    c.polygon([(80, 16), (92, 22), (86, 32), (76, 26)], YELLOW)
    return c


def toolbar_clear():
    c = Canvas(100, 69, FACE)
    sheet(c, 28, 6, 38, 54)
    c.line(34, 18, 66, 54, RED, 6)
    c.line(66, 18, 34, 54, RED, 6)
    return c


def toolbar_options():
    c = Canvas(100, 69, FACE)
    gear(c, 62, 24, 12, GREY)
    gear(c, 76, 48, 9, DARK_GREY)
    c.line(20, 60, 48, 26, BROWN, 5)
    c.rect(32, 14, 24, 12, DARK_GREY)
    return c


def toolbar_spare(colour):
    """Pictures with no button: a plain square of their own colour."""
    c = Canvas(100, 69, FACE)
    c.rect(35, 20, 30, 30, colour)
    c.frame(35, 20, 30, 30, DARK_GREY)
    return c


def band(width, height):
    c = Canvas(width, height, FACE)
    c.rect(0, 8, width, height - 8, LIGHT_BLUE)
    c.rect(0, 8, 170, height - 8, TAB_BLUE)
    c.rect(0, height - 3, width, 3, TAB_BLUE)
    return c


def band_laptop():
    c = band(200, 55)
    c.rect(14, 14, 40, 26, DARK_GREY)
    c.rect(17, 17, 34, 20, (120, 180, 240))
    c.polygon([(8, 40), (60, 40), (66, 48), (2, 48)], GREY)
    return c


def band_info():
    c = band(200, 53)
    c.disc(34, 30, 16, BLUE)
    c.disc(34, 21, 3, WHITE)
    c.rect(32, 26, 5, 14, WHITE)
    return c


def band_sheet():
    c = band(2019, 55)
    sheet(c, 16, 12, 26, 36)
    magnifier(c, 42, 30, 9)
    return c


def sort_arrow(up):
    c = Canvas(14, 14, FACE)
    if up:
        c.polygon([(7, 3), (12, 11), (2, 11)], SHADOW)
        c.line(7, 3, 12, 11, WHITE)
    else:
        c.polygon([(2, 3), (12, 3), (7, 11)], SHADOW)
        c.line(12, 3, 7, 11, WHITE)
    return c


def icon_picture(size):
    c = Canvas(size, size, (220, 230, 250))
    s = size / 32
    c.rect(int(3 * s), int(16 * s), int(24 * s), int(12 * s), DARK_BLUE)
    c.rect(int(5 * s), int(19 * s), int(12 * s), int(3 * s), STEEL)
    magnifier(c, 15 * s, 12 * s, 7 * s)
    return c


# --- file formats ---------------------------------------------------------


def rows_24(c):
    stride = (c.width * 3 + 3) & ~3
    out = bytearray()
    for y in range(c.height - 1, -1, -1):
        row = bytearray()
        for r, g, b in c.pixels[y]:
            row += bytes((b, g, r))
        row += b"\0" * (stride - len(row))
        out += row
    return bytes(out)


def info_header(width, height, bits, image_size, colours=0):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, image_size, 2835, 2835,
                       colours, 0)


def bmp_24(c):
    data = rows_24(c)
    offset = 14 + 40
    return (b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) +
            info_header(c.width, c.height, 24, len(data)) + data)


def bmp_4(c):
    palette = []
    for row in c.pixels:
        for p in row:
            if p not in palette:
                palette.append(p)
    assert len(palette) <= 16
    palette += [BLACK] * (16 - len(palette))
    stride = ((c.width + 1) // 2 + 3) & ~3
    data = bytearray()
    for y in range(c.height - 1, -1, -1):
        row = bytearray()
        indexes = [palette.index(p) for p in c.pixels[y]] + [0]
        for i in range(0, c.width, 2):
            row.append((indexes[i] << 4) | indexes[i + 1])
        row += b"\0" * (stride - len(row))
        data += row
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    offset = 14 + 40 + len(table)
    return (b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) +
            info_header(c.width, c.height, 4, len(data), 16) + table + bytes(data))


def ico_24(c):
    xor = rows_24(c)
    mask_stride = ((c.width + 31) // 32) * 4
    mask = b"\0" * (mask_stride * c.height)  # fully opaque
    image = info_header(c.width, c.height * 2, 24, len(xor) + len(mask)) + xor + mask
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", c.width % 256, c.height % 256, 0, 0, 1, 24, len(image),
                        6 + 16)
    return header + entry + image


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    pictures = {
        32776: toolbar_start(),
        32777: toolbar_spare((200, 120, 40)),
        32778: toolbar_analyse(),
        32779: toolbar_spare((120, 40, 160)),
        32780: toolbar_recover(),
        32781: toolbar_options(),
        32782: toolbar_clear(),
        32783: toolbar_spare((40, 140, 160)),
        32784: toolbar_spare((160, 160, 40)),
        32785: toolbar_recover_all(),
        32790: band_laptop(),
        32791: band_info(),
        32792: band_sheet(),
        32793: band_sheet(),
    }
    for number, canvas in pictures.items():
        with open(os.path.join(out, "bitmap_%d.bmp" % number), "wb") as f:
            f.write(bmp_24(canvas))
    for number, up in ((32796, False), (32797, True)):
        with open(os.path.join(out, "bitmap_%d.bmp" % number), "wb") as f:
            f.write(bmp_4(sort_arrow(up)))
    for number, size in ((107, 32), (108, 16)):
        with open(os.path.join(out, "icon_%d.ico" % number), "wb") as f:
            f.write(ico_24(icon_picture(size)))


if __name__ == "__main__":
    main()
