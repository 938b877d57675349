#!/usr/bin/env python3
"""Draws the button pictures as two-colour PNGs (index 0 black, index 1 white and transparent); the
fit button's twice, with its Russian and its English word.

Run from this folder: python3 make_button_pictures.py. Pure standard library; the letters come from
the small bitmap fonts below, so the pictures are the same on every machine.
"""
import math
import struct
import zlib

BLACK, WHITE = 0, 1

# 5 x 7 capitals for the button words.
BIG = {
    "Н": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "А": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "Й": ["01010", "10001", "10011", "10101", "11001", "10001", "10001"],
    "Т": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "И": ["10001", "10001", "10011", "10101", "11001", "10001", "10001"],
    "Ф": ["00100", "01110", "10101", "10101", "01110", "00100", "00100"],
    "О": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "Р": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "М": ["10001", "11011", "10101", "10001", "10001", "10001", "10001"],
    "У": ["10001", "10001", "10001", "01111", "00001", "10001", "01110"],
    "Л": ["00111", "01001", "01001", "01001", "01001", "01001", "10001"],
    "Ы": ["10001", "10001", "10001", "11101", "10011", "10011", "11101"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "N": ["10001", "10001", "11001", "10101", "10011", "10001", "10001"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
}

# 3 x 5 glyphs for the formula on the scroll.
SMALL = {
    "S": ["111", "100", "010", "100", "111"],  # the summation sign
    "A": ["010", "101", "111", "101", "101"],
    "s": ["000", "011", "110", "011", "110"],
    "i": ["010", "000", "010", "010", "010"],
    "n": ["000", "110", "101", "101", "101"],
    "(": ["001", "010", "010", "010", "001"],
    ")": ["100", "010", "010", "010", "100"],
    ".": ["000", "000", "000", "000", "010"],
    "*": ["000", "000", "010", "000", "000"],
}


class Picture:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = [[WHITE] * width for _ in range(height)]

    def dot(self, x, y):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = BLACK

    def line(self, x0, y0, x1, y1):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.dot(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps))

    def rectangle(self, x0, y0, x1, y1):
        self.line(x0, y0, x1, y0)
        self.line(x1, y0, x1, y1)
        self.line(x1, y1, x0, y1)
        self.line(x0, y1, x0, y0)

    def circle(self, cx, cy, r):
        for i in range(int(8 * r) + 8):
            a = 2 * math.pi * i / (int(8 * r) + 8)
            self.dot(round(cx + r * math.cos(a)), round(cy + r * math.sin(a)))

    def text(self, font, x, y, word, spacing=1):
        for ch in word:
            glyph = font[ch]
            for row, bits in enumerate(glyph):
                for col, bit in enumerate(bits):
                    if bit == "1":
                        self.dot(x + col, y + row)
            x += len(glyph[0]) + spacing

    def centred_text(self, font, y, word, spacing=1):
        width = sum(len(font[c][0]) + spacing for c in word) - spacing
        self.text(font, (self.width - width) // 2, y, word, spacing)

    def save(self, path):
        rows = b"".join(b"\x00" + bytes(row) for row in self.pixels)
        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        png = b"\x89PNG\r\n\x1a\n"
        png += chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 3, 0, 0, 0))
        png += chunk(b"PLTE", bytes([0, 0, 0, 255, 255, 255]))
        png += chunk(b"tRNS", bytes([255, 0]))
        png += chunk(b"IDAT", zlib.compress(rows, 9))
        png += chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


def fit_button(word):
    """Dividers standing on a ruler, the word (НАЙТИ, or FIND in English) below."""
    p = Picture(49, 42)
    p.circle(24, 3, 2)                      # hinge
    p.line(23, 5, 12, 24)                   # legs
    p.line(25, 5, 36, 24)
    p.line(20, 12, 28, 12)                  # the arc that holds the legs apart
    p.rectangle(3, 25, 45, 31)              # ruler
    for x in range(5, 45, 4):
        p.line(x, 25, x, 27 if x % 8 == 5 else 26)
    p.centred_text(BIG, 34, word)
    return p


def formula_button():
    """A scroll bearing a sum of sines, the word ФОРМУЛЫ below."""
    p = Picture(49, 49)
    p.rectangle(4, 6, 44, 36)
    p.circle(4, 9, 3)
    p.circle(44, 33, 3)
    p.text(SMALL, 6, 13, "SA*sin(..)")
    p.line(8, 24, 40, 24)
    p.line(8, 29, 32, 29)
    p.centred_text(BIG, 40, "ФОРМУЛЫ")
    return p


def magnifier(sign):
    p = Picture(28, 20)
    p.circle(10, 8, 6)
    p.line(15, 13, 21, 18)
    p.line(16, 13, 22, 18)
    p.line(7, 8, 13, 8)
    if sign == "+":
        p.line(10, 5, 10, 11)
    return p


if __name__ == "__main__":
    fit_button("НАЙТИ").save("command1.png")
    fit_button("FIND").save("command1_en.png")
    formula_button().save("command2.png")
    magnifier("+").save("command3.png")
    magnifier("-").save("command4.png")
