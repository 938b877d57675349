#!/usr/bin/env python3
"""Draws the program's icon: observation dots on a white card and the fitted sine through them.

Writes velmora.svg (the scalable icon) and velmora-256.png (256 x 256, RGBA) beside this script.
Run from this folder: python3 make_icon.py. Pure standard library, so the pictures are the same on
every machine; the PNG is drawn from the same shapes as the SVG, with 4 x 4 supersampling.
"""
import math
import struct
import zlib

SIZE = 256
CARD = (16, 16, 240, 240)          # left, top, right, bottom
CARD_RADIUS = 28
INK = (24, 38, 64)
CURVE = (30, 90, 220)
DOTS = [(40 + 22 * i, 128 - 70 * math.sin(0.42 * i + 0.3) + (9 if i % 3 == 1 else -7 if i % 3 == 2 else 0))
        for i in range(9)]
DOT_RADIUS = 9
LINE_WIDTH = 10


def curve_y(x):
    i = (x - 40) / 22
    return 128 - 70 * math.sin(0.42 * i + 0.3)


def svg():
    points = " ".join(f"{x:.1f},{curve_y(x):.1f}" for x in range(28, 229, 4))
    dots = "\n".join(f'  <circle cx="{x:.1f}" cy="{y:.1f}" r="{DOT_RADIUS}" fill="rgb{INK}"/>' for x, y in DOTS)
    left, top, right, bottom = CARD
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">
  <rect x="{left}" y="{top}" width="{right - left}" height="{bottom - top}" rx="{CARD_RADIUS}"
        fill="#ffffff" stroke="rgb{INK}" stroke-width="8"/>
  <polyline points="{points}" fill="none" stroke="rgb{CURVE}" stroke-width="{LINE_WIDTH}"
            stroke-linecap="round" stroke-linejoin="round"/>
{dots}
</svg>
"""


def inside_card(x, y):
    left, top, right, bottom = CARD
    cx = min(max(x, left + CARD_RADIUS), right - CARD_RADIUS)
    cy = min(max(y, top + CARD_RADIUS), bottom - CARD_RADIUS)
    return (x - cx) ** 2 + (y - cy) ** 2 <= CARD_RADIUS ** 2


def on_card_edge(x, y):
    return inside_card(x, y) and not inside_card_shrunk(x, y, 8)


def inside_card_shrunk(x, y, by):
    left, top, right, bottom = CARD
    r = CARD_RADIUS - by
    cx = min(max(x, left + by + r), right - by - r)
    cy = min(max(y, top + by + r), bottom - by - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r ** 2


def near_curve(x, y):
    if x < 28 - LINE_WIDTH or x > 228 + LINE_WIDTH:
        return False
    best = min((x - u) ** 2 + (y - curve_y(u)) ** 2 for u in frange(max(28, x - 12), min(228, x + 12), 0.5))
    return best <= (LINE_WIDTH / 2) ** 2


def frange(a, b, step):
    v = a
    while v <= b:
        yield v
        v += step


def colour_at(x, y):
    for dx, dy in DOTS:
        if (x - dx) ** 2 + (y - dy) ** 2 <= DOT_RADIUS ** 2:
            return INK + (255,)
    if near_curve(x, y):
        return CURVE + (255,)
    if on_card_edge(x, y):
        return INK + (255,)
    if inside_card(x, y):
        return (255, 255, 255, 255)
    return (0, 0, 0, 0)


def png():
    samples = 4
    rows = []
    for py in range(SIZE):
        row = bytearray([0])
        for px in range(SIZE):
            total = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    r, g, b, a = colour_at(px + (sx + 0.5) / samples, py + (sy + 0.5) / samples)
                    total[0] += r * a
                    total[1] += g * a
                    total[2] += b * a
                    total[3] += a
            alpha = total[3] / (samples * samples)
            if total[3]:
                row += bytes([round(total[0] / total[3]), round(total[1] / total[3]), round(total[2] / total[3]),
                              round(alpha)])
            else:
                row += bytes([0, 0, 0, 0])
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
            + chunk(b"IEND", b""))


if __name__ == "__main__":
    with open("velmora.svg", "w", encoding="utf-8") as f:
        f.write(svg())
    with open("velmora-256.png", "wb") as f:
        f.write(png())
