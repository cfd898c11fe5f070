#!/usr/bin/env python3
"""Writes the hand-made 3DS fixtures of the 3DS reader tests into this folder.

cube.3ds is not made here: it was exported from cube.obj (with cube.mtl) by assimp-utils:
    assimp export cube.obj cube.3ds
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def chunk(cid, data=b"", extra_length=0):
    return struct.pack("<HI", cid, 6 + len(data) + extra_length) + data


def cstr(text):
    return text.encode("latin-1") + b"\0"


def floats(*values):
    return struct.pack("<%df" % len(values), *values)


def vertices(points, count=None):
    data = struct.pack("<H", len(points) if count is None else count)
    for p in points:
        data += floats(*p)
    return chunk(0x4110, data)


def tex_verts(uvs):
    return chunk(0x4140, struct.pack("<H", len(uvs)) + b"".join(floats(*uv) for uv in uvs))


def faces(tris, *groups):
    data = struct.pack("<H", len(tris))
    for a, b, c, flags in tris:
        data += struct.pack("<4H", a, b, c, flags)
    return chunk(0x4120, data + b"".join(groups))


def face_material(name, face_numbers):
    body = cstr(name) + struct.pack("<H", len(face_numbers))
    body += b"".join(struct.pack("<H", f) for f in face_numbers)
    return chunk(0x4130, body)


def smoothing(count):
    return chunk(0x4150, b"\1\0\0\0" * count)


def matrix(*values):
    return chunk(0x4160, floats(*values))


def mesh(*subs):
    return chunk(0x4100, b"".join(subs))


def named_object(name, *subs):
    return chunk(0x4000, cstr(name) + b"".join(subs))


def material(name, texture=None, extra=b""):
    body = chunk(0xA000, cstr(name)) + extra
    if texture is not None:
        # A texture map holds its percentage before the file name.
        body += chunk(0xA200, chunk(0x0030, struct.pack("<H", 100)) + chunk(0xA300, cstr(texture)))
    return chunk(0xAFFF, body)


def primary(*subs):
    return chunk(0x4D4D, b"".join(subs))


VERSION = chunk(0x0002, struct.pack("<I", 3))
MESH_VERSION = chunk(0x3D3E, struct.pack("<I", 3))

BRICK = material("Brick", "brick.bmp")
BRICK_WITH_COLOUR = material("Brick", "brick.bmp",
                             extra=chunk(0xA010, chunk(0x0011, b"\x80\x80\x80")))
PLAIN = material("Plain")

WALL_POINTS = [(0, 0, 0), (2, 0, 0), (2, 0, 3), (0, 0, 3)]
WALL_UVS = [(0, 0), (1, 0), (1, 1), (0, 1)]
WALL_MATRIX = matrix(1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7)
WALL_TRIS = [(0, 1, 2, 7), (0, 2, 3, 3)]
FLOOR_POINTS = [(0, 0, 0), (4, 0, 0), (0, 4, 0)]


def wall(with_extras):
    groups = [face_material("Plain", [0]), face_material("Brick", [1])]
    subs = [vertices(WALL_POINTS), tex_verts(WALL_UVS), WALL_MATRIX]
    if with_extras:
        groups.append(smoothing(2))
        subs.append(chunk(0x4165, b"\0"))
    return named_object("Wall", mesh(*subs, faces(WALL_TRIS, *groups)))


def floor():
    return named_object("Floor", mesh(vertices(FLOOR_POINTS), faces([(0, 1, 2, 0)])))


def materials_meshes(with_extras):
    edit = [MESH_VERSION, BRICK_WITH_COLOUR if with_extras else BRICK, PLAIN]
    if with_extras:
        # A light is a named object without a mesh.
        edit.append(named_object("Lamp", chunk(0x4600, floats(1, 2, 3))))
    edit += [wall(with_extras), floor()]
    top = [VERSION, chunk(0x3D3D, b"".join(edit))]
    if with_extras:
        # Keyframer header (revision, file name, length) and segment (first and last frame).
        keyframer = chunk(0xB00A, struct.pack("<H", 5) + cstr("") + struct.pack("<I", 100))
        keyframer += chunk(0xB008, struct.pack("<II", 0, 100))
        top.append(chunk(0xB000, keyframer))
        top.append(chunk(0x1234, b"unknown"))
    return primary(*top)


def hostile():
    """Files damaged in one way each, named after the fault."""
    files = {}
    # A zero chunk length after the first material: the edit chunk's loop stops there.
    files["chunk_length_0.3ds"] = primary(VERSION, chunk(0x3D3D, BRICK + struct.pack("<HI", 0xAFFF, 0) + PLAIN))
    # The second named object claims more bytes than its parent and the file hold.
    floor_bytes = floor()
    too_long = struct.pack("<HI", 0x4000, len(floor_bytes) + 1000) + floor_bytes[6:]
    files["chunk_length_past_end.3ds"] = primary(chunk(0x3D3D, BRICK + wall(False) + too_long))
    # A vertex count of 0xFFFF with three vertices of data.
    files["count_ffff_short_data.3ds"] = primary(chunk(0x3D3D, named_object(
        "Short", mesh(vertices(FLOOR_POINTS, count=0xFFFF), faces([(0, 1, 2, 0)])))))
    # Faces before the vertices, one of them naming vertex 7 of 3.
    files["face_index_past_vertices.3ds"] = primary(chunk(0x3D3D, named_object(
        "Broken", mesh(faces([(0, 1, 7, 0), (2, 1, 0, 0)]), vertices(FLOOR_POINTS)))))
    # The first chunk is an edit chunk, not the main chunk.
    files["wrong_first_chunk.3ds"] = chunk(0x3D3D, floor())
    return files


def main():
    files = {
        "materials_meshes.3ds": materials_meshes(True),
        "materials_meshes_plain.3ds": materials_meshes(False),
    }
    files.update(hostile())
    for name, data in files.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
