#!/usr/bin/env python3
"""Draws the program icon (a rounded note card with a folded corner and a "V" stroke) and
writes it as a .ico with 16, 32 and 48 px 32-bit bitmap images and a 256 px PNG image."""
import struct
import sys
import zlib

SIZES = (16, 32, 48, 256)


def coverage(px, py, size):
    """Colour and alpha of one pixel, sampled 4x4 for smooth edges."""
    samples = []
    for sy in range(4):
        for sx in range(4):
            x = (px + (sx + 0.5) / 4) / size
            y = (py + (sy + 0.5) / 4) / size
            samples.append(shade(x, y))
    r = sum(s[0] * s[3] for s in samples)
    g = sum(s[1] * s[3] for s in samples)
    b = sum(s[2] * s[3] for s in samples)
    a = sum(s[3] for s in samples)
    if a == 0:
        return (0, 0, 0, 0)
    return (round(r / a), round(g / a), round(b / a), round(255 * a / len(samples)))


def inside_rounded_square(x, y, margin=0.06, radius=0.2):
    lo, hi = margin, 1 - margin
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def distance_to_segment(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return ((x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2) ** 0.5


def shade(x, y):
    if not inside_rounded_square(x, y):
        return (0, 0, 0, 0)
    # Folded corner at the top right.
    if x + (1 - y) > 1.62:
        return (0, 0, 0, 0)
    if x + (1 - y) > 1.5:
        return (176, 214, 205, 1)
    # The "V" stroke.
    if min(distance_to_segment(x, y, 0.27, 0.3, 0.5, 0.74),
           distance_to_segment(x, y, 0.5, 0.74, 0.73, 0.3)) < 0.075:
        return (250, 250, 244, 1)
    # Teal card, lighter towards the top.
    t = y
    return (round(22 + 20 * t), round(140 - 40 * t), round(128 - 30 * t), 1)


def pixels(size):
    return [[coverage(px, py, size) for px in range(size)] for py in range(size)]


def bmp_image(size):
    rows = pixels(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytes(mask_stride * size)  # alpha decides; the AND mask is all clear
    return header + colour + mask


def png_image(size):
    rows = pixels(size)
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(path):
    images = [png_image(s) if s >= 256 else bmp_image(s) for s in SIZES]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, data in zip(SIZES, images):
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as out:
        out.write(directory + entries + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1])
