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


def png_of_zero_rows(width, height, palette):
    """A 1-bit PNG (palette of two colours, else gray) whose rows are all zero, deflated as far
    as zlib goes."""
    import zlib
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = zlib.compress(bytes(height * (1 + (width + 7) // 8)), 9)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 1,
                                                            3 if palette else 0, 0, 0, 0))
    if palette:
        out += chunk(b"PLTE", bytes([255, 0, 0, 0, 0, 255]))
    return out + chunk(b"IDAT", rows) + chunk(b"IEND", b"")


def gif_whose_data_ends_at_once(width, height, pad):
    """A GIF of a red and blue table whose image data is the clear and the end code, its size
    made up by a comment of pad bytes."""
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + bytes([255, 0, 0, 0, 0, 255])
    out += b"\x21\xfe"
    while pad > 0:
        n = min(255, pad)
        out += bytes([n]) + b"c" * n
        pad -= n
    out += b"\0\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    return out + bytes([2, 1, 0x2c, 0]) + b"\x3b"


def jpeg_of_empty_scans(width, height, scans):
    """A progressive arithmetic-coded JPEG of one gray component whose DC scans hold no data."""
    out = b"\xff\xd8\xff\xdb\x00\x43\x00" + bytes([1] * 64)
    out += b"\xff\xca" + struct.pack(">HBHHB", 11, 8, height, width, 1) + bytes([1, 0x11, 0])
    out += (b"\xff\xda" + struct.pack(">HB", 8, 1) + bytes([1, 0, 0, 0, 0])) * scans
    return out + b"\xff\xd9"


# Files whose reads took what their headers claim rather than what their bytes hold: a 1-bit
# palette PNG (three bytes of image a pixel), a GIF whose data ends at once, a progressive JPEG
# whose size was compared only after its scans were decoded, and one of many scans.
write("png/palette1_10000x9000_of_zero_rows.png", png_of_zero_rows(10000, 9000, True))
write("gif/data_ends_at_once_65535x1400.gif", gif_whose_data_ends_at_once(65535, 1400, 22500))
write("jpeg/arithmetic_progressive_16384x16384_100_empty_scans.jpg",
      jpeg_of_empty_scans(16384, 16384, 100))
write("jpeg/arithmetic_progressive_4096x4096_1000_empty_scans.jpg",
      jpeg_of_empty_scans(4096, 4096, 1000))
