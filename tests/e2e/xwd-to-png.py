#!/usr/bin/env python3
"""Writes part of an X window dump (the screen file Xvfb keeps with -fbdir)
as a PNG: xwd-to-png.py SCREEN_FILE OUT.png X Y WIDTH HEIGHT.

Only the form Xvfb writes at depth 24 is read: ZPixmap, 32 bits a pixel."""
import struct
import sys
import zlib


def main():
    source, out = sys.argv[1], sys.argv[2]
    x, y, width, height = (int(v) for v in sys.argv[3:7])
    data = open(source, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, pixmap_format, bits_per_pixel = fields[0], fields[2], fields[11]
    screen_width, screen_height = fields[4], fields[5]
    byte_order, bytes_per_line, ncolors = fields[7], fields[12], fields[19]
    if pixmap_format != 2 or bits_per_pixel != 32:
        sys.exit("xwd-to-png: only 32-bit ZPixmap dumps are read")
    x, y = max(0, x), max(0, y)
    width, height = min(width, screen_width - x), min(height, screen_height - y)
    pixels = header_size + 12 * ncolors
    # LSB first: blue, green, red, pad; MSB first the other way round. The
    # channels move as strided slices: a screenshot a few milliseconds, not
    # a second of a loop per pixel.
    order = (2, 1, 0) if byte_order == 0 else (1, 2, 3)
    rows = []
    for row in range(y, y + height):
        start = pixels + row * bytes_per_line + 4 * x
        line = data[start:start + 4 * width]
        out_row = bytearray(3 * width)
        for channel, offset in enumerate(order):
            out_row[channel::3] = line[offset::4]
        rows.append(b"\0" + bytes(out_row))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(out, "wb") as png:
        png.write(b"\x89PNG\r\n\x1a\n")
        png.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        png.write(chunk(b"IDAT", zlib.compress(b"".join(rows))))
        png.write(chunk(b"IEND", b""))


main()
