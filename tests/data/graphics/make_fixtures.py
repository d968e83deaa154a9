#!/usr/bin/env python3
"""Writes the picture fixtures byte by byte, so every pixel value is known without any decoder.

Colours (R, G, B) of the 2 x 2 pictures, top row first:
  (255, 0, 0)  (0, 255, 0)
  (0, 0, 255)  (10, 20, 30)
"""
import struct
import zlib

RGB = [[(255, 0, 0), (0, 255, 0)], [(0, 0, 255), (10, 20, 30)]]
ALPHA = [[255, 128], [0, 200]]


def png(name, colour_type, rows, palette=None):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, colour_type, 0, 0, 0))
    if palette:
        data += chunk(b"PLTE", bytes(c for rgb in palette for c in rgb))
    data += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    open(name, "wb").write(data)


def bmp24(name):
    rows = []
    for row in reversed(RGB):  # bottom-up
        line = b"".join(bytes((b, g, r)) for r, g, b in row)
        rows.append(line + b"\x00" * (-len(line) % 4))
    pixels = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    open(name, "wb").write(b"BM" + struct.pack("<IHHI", 14 + 40 + len(pixels), 0, 0, 54) + header + pixels)


def bmp8(name):
    palette = [RGB[0][0], RGB[0][1], RGB[1][0], RGB[1][1]]
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    rows = [bytes((2, 3)) + b"\x00\x00", bytes((0, 1)) + b"\x00\x00"]  # bottom row first
    pixels = b"".join(rows)
    offset = 14 + 40 + len(table)
    header = struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 8, 0, len(pixels), 2835, 2835, 4, 4)
    open(name, "wb").write(b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + header + table + pixels)


def tga32(name):
    # Uncompressed true colour, 32 bits, 8 alpha bits, origin top left (descriptor $28).
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 2, 2, 32, 0x28)
    pixels = b"".join(bytes((b, g, r, a)) for row, arow in zip(RGB, ALPHA) for (r, g, b), a in zip(row, arow))
    open(name, "wb").write(header + pixels)


def tga24(name):
    # Uncompressed true colour, 24 bits, origin bottom left (descriptor 0).
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 2, 2, 24, 0)
    pixels = b"".join(bytes((b, g, r)) for row in reversed(RGB) for (r, g, b) in row)
    open(name, "wb").write(header + pixels)


png("rgb.png", 2, [[c for rgb in row for c in rgb] for row in RGB])
png("rgba.png", 6, [[c for rgb, a in zip(row, arow) for c in (*rgb, a)] for row, arow in zip(RGB, ALPHA)])
png("grey.png", 0, [[0, 85], [170, 255]])
png("palette.png", 3, [[0, 1], [2, 3]], [RGB[0][0], RGB[0][1], RGB[1][0], RGB[1][1]])
bmp24("rgb24.bmp")
bmp8("palette8.bmp")
tga32("rgba32.tga")
tga24("rgb24.tga")
open("damaged.png", "wb").write(open("rgb.png", "rb").read()[:40])
open("damaged.jpg", "wb").write(b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xdb\x00")
open("notapicture.bmp", "wb").write(b"This is text, not a picture.\n")


def huge_png(name):
    # A valid header that claims 100000 x 100000 pixels over a few bytes of data.
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 100000, 100000, 8, 2, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(b"\x00" * 64)) + chunk(b"IEND", b"")
    open(name, "wb").write(data)


huge_png("huge.png")


def claims_more():
    # Headers that claim 8192 x 8192 pixels (the most a picture may have) over a few bytes.
    tga = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 8192, 8192, 24, 0)
    open("claims8192.tga", "wb").write(tga + b"\x00")
    rle = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, 8192, 8192, 32, 0)
    open("claims8192rle.tga", "wb").write(rle + b"\xff\x00\x00\x00\xff")
    header = struct.pack("<IiiHHIIiiII", 40, 8192, 8192, 1, 24, 0, 0, 2835, 2835, 0, 0)
    open("claims8192.bmp", "wb").write(b"BM" + struct.pack("<IHHI", 54 + 8192 * 8192 * 3, 0, 0, 54) + header)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8000, 8000, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(b"\x00" * 64)) + chunk(b"IEND", b"")
    open("claims8000.png", "wb").write(data)


claims_more()
