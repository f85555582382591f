#!/usr/bin/env python3
"""Draws the application icon: an open book in the two accent colours on a
transparent background. Writes a 256x256 8-bit RGBA non-interlaced PNG.

Usage: scripts/draw-icon.py [output]   (default: public/icon.png)
"""
import os
import struct
import sys
import zlib

SIZE = 256
SUBSAMPLES = 4  # per axis, for anti-aliased edges

DEEP = (0xE6, 0x7E, 0x22)   # #e67e22: cover, text lines, ribbon
LIGHT = (0xF3, 0x9C, 0x12)  # #f39c12: pages

SPINE = 128.0
PAGE_INNER = 3.0    # half the gap at the spine
PAGE_OUTER = 98.0   # distance of a page's outer edge from the spine
COVER_OUTER = 106.0


def page_top(t):
    """Top edge of a page, t = 0 at the spine and 1 at the outer edge."""
    return 70.0 - 24.0 * t + 8.0 * t * t


def page_bottom(t):
    return 198.0 - 10.0 * t


def page_t(d):
    return min(max((d - PAGE_INNER) / (PAGE_OUTER - PAGE_INNER), 0.0), 1.0)


def in_page(x, y):
    d = abs(x - SPINE)
    if d < PAGE_INNER or d > PAGE_OUTER:
        return False
    t = page_t(d)
    return page_top(t) <= y <= page_bottom(t)


def in_cover(x, y):
    d = abs(x - SPINE)
    if d > COVER_OUTER:
        return False
    t = page_t(d)
    # The cover shows below the pages and at their outer edges; a small dip
    # at the spine where the binding pulls it down.
    dip = 6.0 * max(0.0, 1.0 - d / 14.0)
    return page_top(t) + 10.0 <= y <= page_bottom(t) + 12.0 + dip


def on_text_line(x, y):
    d = abs(x - SPINE)
    t = page_t(d)
    if not 0.12 <= t <= 0.86:
        return False
    first = page_top(t) + 26.0
    for k in range(7):
        centre = first + k * 15.0
        if abs(y - centre) <= 2.0:
            # Shorter last line on each page, as at a paragraph's end.
            return not (k == 6 and t > 0.55)
    return False


def in_ribbon(x, y):
    left, right = 184.0, 198.0
    if not left <= x <= right:
        return False
    top = page_top(page_t(x - SPINE)) - 2.0
    bottom = 228.0
    notch = 8.0 * (1.0 - abs(x - (left + right) / 2.0) / ((right - left) / 2.0))
    return top <= y <= bottom - notch


def sample(x, y):
    """Colour and coverage (0 or 1) of one sample point."""
    if in_ribbon(x, y):
        return DEEP, 1.0
    if in_page(x, y):
        return (DEEP if on_text_line(x, y) else LIGHT), 1.0
    if in_cover(x, y):
        return DEEP, 1.0
    return (0, 0, 0), 0.0


def render():
    rows = []
    step = 1.0 / SUBSAMPLES
    count = SUBSAMPLES * SUBSAMPLES
    for py in range(SIZE):
        row = bytearray()
        for px in range(SIZE):
            r = g = b = a = 0.0
            for sy in range(SUBSAMPLES):
                for sx in range(SUBSAMPLES):
                    colour, cover = sample(px + (sx + 0.5) * step, py + (sy + 0.5) * step)
                    if cover:
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
                        a += 1.0
            if a == 0.0:
                row += b"\x00\x00\x00\x00"
            else:
                # Straight alpha: the colour is the mean over covered samples.
                row += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / count)))
        rows.append(bytes(row))
    return rows


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode_png(rows):
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA, no interlace
    raw = b"".join(b"\x00" + row for row in rows)  # filter type 0 on every row
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "public", "icon.png")
    with open(out, "wb") as f:
        f.write(encode_png(render()))


if __name__ == "__main__":
    main()
