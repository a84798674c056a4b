#!/usr/bin/env python3
"""Draws the app icon: a black rounded square filling 512 x 512 pixels,
transparent outside its corners, with a white mark; every pixel is
transparent or a neutral grey (8-bit RGBA PNG, not interlaced).

    draw_icon.py <output.png>
"""
import struct
import sys
import zlib

SIZE = 512
SAMPLES = 4  # per axis, for the soft edges


def inside_square(x, y):
    # A superellipse: strongly curved corners that still fill the image.
    c = (SIZE - 1) / 2.0
    dx = abs(x - c) / (SIZE / 2.0)
    dy = abs(y - c) / (SIZE / 2.0)
    return dx ** 5 + dy ** 5 <= 1.0


def inside_mark(x, y):
    # A page with a folded corner and two lines of text.
    left, top, right, bottom, fold = 150, 110, 362, 402, 60
    if left <= x <= right and top <= y <= bottom:
        if x - (right - fold) > y - top:
            return False
        for line_top in (250, 310):
            if 190 <= x <= 322 and line_top <= y <= line_top + 22:
                return False
        return True
    return False


def pixel(px, py):
    cover = 0
    mark = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) / SAMPLES
            y = py + (sy + 0.5) / SAMPLES
            if inside_square(x, y):
                cover += 1
                if inside_mark(x, y):
                    mark += 1
    total = SAMPLES * SAMPLES
    if cover == 0:
        return (0, 0, 0, 0)
    grey = round(255 * mark / cover)
    return (grey, grey, grey, round(255 * cover / total))


def main():
    rows = []
    for y in range(SIZE):
        row = bytearray([0])
        for x in range(SIZE):
            row.extend(pixel(x, y))
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(sys.argv[1], "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main()
