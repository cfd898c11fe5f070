#!/usr/bin/env python3
"""Writes quads.3ds, the 3DS fixture of the crowd, board and banner imports, with the chunk
helpers of the 3DS reader's fixtures: meshes of 4, 8, 4 and 3 vertices; the first textured
"rowb" (away crowd), the second "rowa", the third with a material without a texture file.

Run from this folder: python3 make_crowd_3ds.py
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "3ds"))
from make_3ds_fixtures import (MESH_VERSION, VERSION, chunk, face_material, faces, material,  # noqa: E402
                               mesh, named_object, primary, vertices)


def quad_mesh(name, points, material_name):
    tris = [(0, 1, 2, 0), (0, 2, 3, 0)]
    return named_object(name, mesh(vertices(points), faces(tris, face_material(material_name, [0, 1]))))


def main():
    edit = [MESH_VERSION, material("Away", "rowb"), material("Home", "rowa"), material("Bare")]
    edit.append(quad_mesh("RowA", [(0, 0, 0), (20, 0, 0), (20, 3, 2), (0, 3, 2)], "Away"))
    big = [(x, 0, z) for x in (0, 1) for z in (0, 1, 2, 3)]
    edit.append(named_object("Big", mesh(vertices(big), faces([(0, 1, 2, 0)], face_material("Home", [0])))))
    edit.append(quad_mesh("RowB", [(0, 5, 1), (20, 5, 1), (20, 8, 4), (0, 8, 4)], "Bare"))
    edit.append(named_object("Tri", mesh(vertices([(0, 0, 0), (1, 0, 0), (0, 1, 0)]),
                                         faces([(0, 1, 2, 0)], face_material("Home", [0])))))
    with open(os.path.join(HERE, "quads.3ds"), "wb") as f:
        f.write(primary(VERSION, chunk(0x3D3D, b"".join(edit))))


if __name__ == "__main__":
    main()
