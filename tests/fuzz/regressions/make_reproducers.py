#!/usr/bin/env python3
"""Writes the hand-made reproducers of reader faults found by fuzzing (the others are kept as
the fuzzer found them). Run from this folder."""
import struct


def tiff(entries, data=b""):
    """A little-endian TIFF: header, the pixel data at offset 8, then one directory. entries:
    (tag, type, count, value-or-bytes); SHORT=3, LONG=4. Values are patched with the data offset
    when given as 'DATA'."""
    body = data
    ifd_offset = 8 + len(body)
    if ifd_offset % 2:
        body += b"\0"
        ifd_offset += 1
    extra = b""
    extra_offset = ifd_offset + 2 + 12 * len(entries) + 4
    out = b""
    for tag, typ, count, value in sorted(entries, key=lambda e: e[0]):
        size = {3: 2, 4: 4}[typ] * count
        if value == "DATA":
            value = 8
        if isinstance(value, bytes):
            if size <= 4:
                field = value.ljust(4, b"\0")
            else:
                field = struct.pack("<I", extra_offset + len(extra))
                extra += value
        elif typ == 3:
            field = struct.pack("<HH", value, 0)
        else:
            field = struct.pack("<I", value)
        out += struct.pack("<HHI", tag, typ, count) + field
    ifd = struct.pack("<H", len(entries)) + out + struct.pack("<I", 0)
    return b"II*\0" + struct.pack("<I", ifd_offset) + body + ifd + extra


def gray(width, height, compression, data, photometric=1, bits=8, more=()):
    return tiff([(256, 4, 1, width), (257, 4, 1, height), (258, 3, 1, bits),
                 (259, 3, 1, compression), (262, 3, 1, photometric), (273, 4, 1, "DATA"),
                 (277, 3, 1, 1), (278, 4, 1, height), (279, 4, 1, len(data))] + list(more), data)


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


# A compression code libtiff has no codec for, declaring 60000 x 60000 pixels in 16 bytes.
write("tiff/unknown_compression_60000x60000.tif", gray(60000, 60000, 12345, b"\x55" * 16))
# JPEG compression (no fixed bound of its own) declaring 60000 x 60000 pixels in 16 bytes.
write("tiff/jpeg_compression_60000x60000.tif", gray(60000, 60000, 7, b"\xff\xd8" + b"\0" * 14))
# A palette image (read through libtiff's RGBA route) whose only strip is not LZW data.
palette = struct.pack("<768H", *([0] * 256 + [65535] * 256 + [32768] * 256))
write("tiff/palette_strip_fails.tif",
      gray(64, 64, 5, b"\xff" * 64, photometric=3, more=[(320, 3, 768, palette)]))
