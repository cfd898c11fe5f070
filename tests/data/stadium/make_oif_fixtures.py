#!/usr/bin/env python3
"""Writes the OIF fixtures of the model tests, byte by byte from the format's layout.

Run from this folder: python3 make_oif_fixtures.py
"""
import struct


def header(part_count, size, file_type=1, version=1, long12=0, long16=0, magic=b"OiFF"):
    return magic + struct.pack("<hhiiii", version, file_type, size, long12, long16, part_count)


def name_field(raw):
    """28 bytes: raw as given when already 28 long, else raw, a 0 byte and spaces."""
    if len(raw) >= 28:
        return raw[:28]
    return raw + b"\0" + b" " * (27 - len(raw))


def part(name_bytes, tag_bytes, vertices, indices, vertex_count=None, index_count=None):
    vc = len(vertices) if vertex_count is None else vertex_count
    ic = len(indices) if index_count is None else index_count
    assert len(name_bytes) == 28 and len(tag_bytes) == 4
    out = name_bytes + tag_bytes + struct.pack("<ii", vc, ic)
    for x, y, z, colour, u, v in vertices:
        out += struct.pack("<fffIff", x, y, z, colour, u, v)
    out += struct.pack("<%dh" % len(indices), *indices)
    return out


def quad(shift):
    return [(0.0 + shift, 0.0, 0.0, 0xFFD0D0DA, 0.0, 1.0),
            (0.0 + shift, 300.0, 0.0, 0xFFD0D0DA, 0.0, 0.0),
            (520.0 + shift, 0.0, 0.0, 0xFF808080, 1.0, 1.0),
            (520.0 + shift, 300.0, -2.5, 0x80FFFFFF, 1.0, 0.0)]


def model(parts, trailer=b"", long12=0, **kw):
    body = b"".join(parts)
    size = 24 + len(body) + len(trailer)
    return header(len(parts), size, long12=long12, **kw) + body + trailer


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


stadium = part(name_field(b"Stadium"), b"tpxx", quad(0), [0, 1, 2, 3])
write("stadium_one_part.oif", model([stadium]))

# Names and tags as the reader must take them: a full 28-character name, junk after a name's
# 0 byte, tags of spaces, of 0 bytes, a short tag and one that begins with a space; an empty
# part.
odd = [
    part(b"ABCDEFGHIJKLMNOPQRSTUVWXYZ01", b"    ", quad(0), [0, 1, 2, 3]),
    part(b"Roof\0junk after the zero!!!!", b"\0\0\0\0", [], []),
    part(name_field(b"  Two lead"), b"ab\0\0", quad(1000), [0, 1, 2]),
    part(name_field(b""), b" abc", quad(2000), [3, 2, 1, 0, 0]),
]
write("names_and_tags.oif", model(odd))

trailer = bytes(range(100))
write("trailer_long12_5.oif", model([stadium], trailer, long12=5, long16=-7))
write("trailer_long12_0.oif", model([stadium], trailer, long12=0))

merge = [part(name_field(b"Part %d" % i), tag, quad(600 * i), [0, 1, 2, 3])
         for i, tag in enumerate([b"tp00", b"rwh0", b"tp00", b"rwh0"])]
write("merge_tags.oif", model(merge))

# Refused files.
write("wrong_magic_OIFF.oif", model([stadium], magic=b"OIFF"))
write("short_OiF.oif", b"OiF")
write("type_2.oif", model([stadium], file_type=2))
write("count_past_end.oif", model([part(name_field(b"Big"), b"tp00", quad(0), [0, 1, 2, 3],
                                        vertex_count=0x7FFFFFFF)]))
write("negative_index_count.oif", model([part(name_field(b"Neg"), b"tp00", quad(0), [],
                                              index_count=-1)]))
bad_parts = bytearray(model([stadium]))
struct.pack_into("<i", bad_parts, 20, -1)
write("negative_part_count.oif", bytes(bad_parts))
struct.pack_into("<i", bad_parts, 20, 0x7FFFFFFF)
write("huge_part_count.oif", bytes(bad_parts))
