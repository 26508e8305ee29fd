#!/usr/bin/env python3
"""Writes the small images the decoder tests read (tests/data/images/).

PNG and BMP are written here byte by byte; JPEG, GIF, TIFF and ICO are converted from the
PNGs with ImageMagick's `convert` (Debian package imagemagick). Run from the repository root:
    python3 tools/make_image_fixtures.py
"""
import os
import struct
import subprocess
import zlib

OUT = os.path.join("tests", "data", "images")


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_bytes(w, h, rows, declared=None):
    """rows: list of h byte strings of w RGBA pixels; declared: (w, h) written in the header."""
    dw, dh = declared or (w, h)
    ihdr = struct.pack(">IIBBBBB", dw, dh, 8, 6, 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", zlib.compress(raw, 9))
            + png_chunk(b"IEND", b""))


def solid_rows(w, h, rgba):
    return [bytes(rgba) * w for _ in range(h)]


def alpha_rows(side):
    """Left half clear, right half opaque green, the middle column half-transparent blue."""
    rows = []
    for _ in range(side):
        row = b""
        for x in range(side):
            if x < side // 2 - 1:
                row += bytes((0, 0, 0, 0))
            elif x == side // 2 - 1:
                row += bytes((0, 0, 255, 128))
            else:
                row += bytes((0, 200, 0, 255))
        rows.append(row)
    return rows


def bmp_bytes(w, h, bgr):
    row = bytes(bgr) * w
    row += b"\x00" * ((4 - len(row) % 4) % 4)
    pixels = row * h
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def convert(src, dst, *args):
    subprocess.run(["convert", os.path.join(OUT, src), *args, os.path.join(OUT, dst)], check=True)


def main():
    os.makedirs(OUT, exist_ok=True)
    write("wide_100x50.png", png_bytes(100, 50, solid_rows(100, 50, (255, 0, 0, 255))))
    write("tall_1x1000.png", png_bytes(1, 1000, solid_rows(1, 1000, (0, 0, 255, 255))))
    write("alpha_48x48.png", png_bytes(48, 48, alpha_rows(48)))
    # Headers that claim frames too big to scale; the pixel data is a single row.
    write("claims_20000x10.png", png_bytes(1, 1, solid_rows(1, 1, (0, 0, 0, 255)), declared=(20000, 10)))
    write("claims_9000x9000.png", png_bytes(1, 1, solid_rows(1, 1, (0, 0, 0, 255)), declared=(9000, 9000)))
    write("solid_30x60.bmp", bmp_bytes(30, 60, (0, 128, 255)))
    write("green_64x32_src.png", png_bytes(64, 32, solid_rows(64, 32, (0, 160, 0, 255))))
    convert("green_64x32_src.png", "green_64x32.jpg", "-quality", "95")
    convert("green_64x32_src.png", "green_64x32.gif")
    convert("green_64x32_src.png", "green_64x32.tif", "-compress", "none")
    write("icon_16_src.png", png_bytes(16, 16, solid_rows(16, 16, (200, 100, 0, 255))))
    convert("icon_16_src.png", "icon_16.ico")
    os.remove(os.path.join(OUT, "green_64x32_src.png"))
    os.remove(os.path.join(OUT, "icon_16_src.png"))


if __name__ == "__main__":
    main()
