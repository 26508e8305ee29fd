#!/usr/bin/env python3
"""Draws the installer's artwork: the 1024 x 1024 logo PNG and the icon (16, 32, 48, 256).

Usage: make_setup_art.py OUT_DIR   (writes logo.png and setup.ico)
Pure Python (zlib, struct): the shapes are signed distances, so every size is anti-aliased.
"""
import math
import struct
import sys
import zlib

PANEL = (0x0A, 0x0E, 0x16)
BORDER = (0x24, 0x34, 0x48)
ACCENT = (0x48, 0xC4, 0xD4)
GOLD = (0xD4, 0xAF, 0x37)


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def rounded_square_dist(px, py, half, radius):
    qx = abs(px - 512) - (half - radius)
    qy = abs(py - 512) - (half - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


# The mark: a Z of three strokes inside a ring, on a dark rounded tile (1024-unit space).
Z_STROKES = [(346, 356, 678, 356), (678, 356, 346, 668), (346, 668, 678, 668)]


def layers(x, y):
    """(distance, colour) per layer, bottom first; a distance below 0 is inside."""
    tile = rounded_square_dist(x, y, 500, 200)
    edge = abs(tile + 8) - 8
    ring = abs(math.hypot(x - 512, y - 512) - 372) - 22
    z = min(seg_dist(x, y, *s) for s in Z_STROKES) - 40
    return [(tile, PANEL), (edge, BORDER), (ring, ACCENT), (z, GOLD)]


def render(size):
    scale = 1024.0 / size
    rows = []
    for j in range(size):
        row = bytearray()
        for i in range(size):
            x, y = (i + 0.5) * scale, (j + 0.5) * scale
            r = g = b = 0.0
            a = 0.0
            for dist, colour in layers(x, y):
                cover = max(0.0, min(1.0, 0.5 - dist / scale))
                if cover <= 0.0:
                    continue
                r = colour[0] * cover + r * (1 - cover)
                g = colour[1] * cover + g * (1 - cover)
                b = colour[2] * cover + b * (1 - cover)
                a = cover + a * (1 - cover)
            # Colours above were blended premultiplied; store them straight.
            if a > 0:
                row += bytes((round(r / a), round(g / a), round(b / a), round(a * 255)))
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return rows


def png(rows, size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + r for r in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def dib(rows, size):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes(p for k in range(0, len(r), 4) for p in (r[k + 2], r[k + 1], r[k], r[k + 3]))
                      for r in reversed(rows))
    mask_row = ((size + 31) // 32) * 4
    return header + pixels + b"\0" * (mask_row * size)


def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images:
        side = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        body += data
    return out + body


def main():
    out = sys.argv[1]
    with open(f"{out}/logo.png", "wb") as f:
        f.write(png(render(1024), 1024))
    images = [(s, dib(render(s), s)) for s in (16, 32, 48)]
    images.append((256, png(render(256), 256)))
    with open(f"{out}/setup.ico", "wb") as f:
        f.write(ico(images))


if __name__ == "__main__":
    main()
