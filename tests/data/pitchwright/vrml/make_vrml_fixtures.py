#!/usr/bin/env python3
"""Writes the OIF models and the texture of the preview tests.

Run from this folder: python3 make_vrml_fixtures.py
"""
import struct
import zlib


def name_field(raw):
    return raw + b" " * (28 - len(raw))


def part(name, tag, vertices, indices):
    out = name_field(name) + tag + struct.pack("<ii", len(vertices), len(indices))
    for x, y, z, u, v in vertices:
        out += struct.pack("<fffIff", x, y, z, 0xFFFFFFFF, u, v)
    out += struct.pack("<%dh" % len(indices), *indices)
    return out


def model(parts):
    body = b"".join(parts)
    return b"OiFF" + struct.pack("<hhiiii", 1, 1, 24 + len(body), 0, 0, len(parts)) + body


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


nan = float("nan")
# The number forms, a short tag, a strip with joins, a part without vertices, a tag that needs
# escapes, an index above 32,767 and a coordinate that is not a number.
golden = [
    part(b"Numbers", b"ab  ",
         [(12345678.0, 0.00001, -0.0, 0.5, 0.25), (1.57, -0.74, 30000.0, 0.0, 0.0),
          (123.456789, 0.0, 1.0, 1.0, 1.0), (0.0, 0.0, 0.0, 0.0, 0.5)],
         [0, 1, 2, 2, 3]),
    part(b"Hidden", b"tp00", [(1.0, 2.0, 3.0, 0.0, 0.0), (4.0, 5.0, 6.0, 1.0, 1.0),
                              (7.0, 8.0, 9.0, 0.0, 1.0)], [0, 1, 2]),
    part(b"Empty", b"em00", [], [0, 1]),
    part(b"Odd", b'q"\\\0', [(nan, 1.0, 2.0, 0.0, 0.0), (3.0, 4.0, 5.0, 1.0, 0.0),
                             (6.0, 7.0, 8.0, 0.0, 1.0)], [0, 1, 2, -25536]),
]
write("golden.oif", model(golden))
write("empty.oif", model([]))

# A floor of 2000 x 2000 units at y = 0 under the Top camera, texture coordinates 0..1 from
# the model's top-left corner; its texture has four coloured quadrants.
floor = part(b"Floor", b"fl00",
             [(-1000.0, 0.0, -1000.0, 0.0, 0.0), (1000.0, 0.0, -1000.0, 1.0, 0.0),
              (-1000.0, 0.0, 1000.0, 0.0, 1.0), (1000.0, 0.0, 1000.0, 1.0, 1.0)],
             [0, 1, 2, 3])
write("floor.oif", model([floor]))


def png(width, height, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width))
                    for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


# Top left red, top right green, bottom left blue, bottom right yellow (rows from the top).
def quadrant(x, y):
    left, top = x < 8, y < 8
    if top:
        return (255, 0, 0) if left else (0, 255, 0)
    return (0, 0, 255) if left else (255, 255, 0)


write("FL00.png", png(16, 16, quadrant))
