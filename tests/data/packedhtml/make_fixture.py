#!/usr/bin/env python3
"""Writes Harbour.pckd, a packed HTML container of the files in members/ (in the order below).

The layout: "PckdHTML", version 1.0.0.0 (bytes 0, 0, 0, 1), Int32 file count, then per file
Int64 stamp, Int64 size, Int32 name length and the name, then the files' bytes in the same order.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
# Names as a container made on another system stores them; empty.css has no bytes at all.
FILES = ["Harbour.html", "empty.css", "harbour.png", "notes.txt"]

out = bytearray(b"PckdHTML")
out += bytes([0, 0, 0, 1])
out += struct.pack("<i", len(FILES))
data = bytearray()
for i, name in enumerate(FILES):
    body = open(os.path.join(HERE, "members", name), "rb").read()
    encoded = name.encode("utf-8")
    out += struct.pack("<qqi", 132000000000000000 + i, len(body), len(encoded)) + encoded
    data += body
open(os.path.join(HERE, "Harbour.pckd"), "wb").write(bytes(out + data))
