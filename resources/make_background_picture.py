#!/usr/bin/env python3
"""Draws the window's background picture as a two-colour PNG of 753 x 567 pixels.

Index 0 is black (drawn), index 1 white (transparent: the window's background colour shows there).
The motif is a field of thin sine waves of slowly changing phase under a one-pixel border, the
program's subject as wallpaper; the plot frame and the controls cover most of it.
Run from this folder: python3 make_background_picture.py. Pure standard library.
"""
import math
import struct
import zlib

WIDTH, HEIGHT = 753, 567
BLACK, WHITE = 0, 1


def draw():
    pixels = [[WHITE] * WIDTH for _ in range(HEIGHT)]

    def dot(x, y):
        if 0 <= x < WIDTH and 0 <= y < HEIGHT:
            pixels[y][x] = BLACK

    # Border.
    for x in range(WIDTH):
        dot(x, 0)
        dot(x, HEIGHT - 1)
    for y in range(HEIGHT):
        dot(0, y)
        dot(WIDTH - 1, y)

    # Waves every 27 rows; each row of waves is shifted a little further, joined column to column.
    for row, base in enumerate(range(14, HEIGHT - 6, 27)):
        phase = row * 0.45
        previous = None
        for x in range(2, WIDTH - 2):
            y = round(base + 6 * math.sin(2 * math.pi * x / 90 + phase))
            if previous is not None:
                for between in range(min(previous, y), max(previous, y) + 1):
                    dot(x, between)
            dot(x, y)
            previous = y
    return pixels


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_bytes(pixels):
    raw = bytearray()
    for line in pixels:
        raw.append(0)  # no filter
        for start in range(0, WIDTH, 8):
            byte = 0
            for bit, value in enumerate(line[start:start + 8]):
                byte |= value << (7 - bit)
            raw.append(byte)
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 1, 3, 0, 0, 0)  # 1 bit, palette
    palette = bytes([0, 0, 0, 255, 255, 255])
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"PLTE", palette)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    with open("background.png", "wb") as out:
        out.write(png_bytes(draw()))
