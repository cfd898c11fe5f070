#!/usr/bin/env python3
"""Builds the RAV fixtures of Quorl's tests: small RAV files of our own, laid out as the game's
files are, and malformed copies named after their fault. Run it in this folder; the generated
files are committed beside it.

Layout (little-endian, absolute offsets, signed 32-bit words):
  header (36)       word0, textureCount, textureNameTable, word3, word4, firstTextureRecord,
                    textureRecordTable, objectCount, objectTable
  name table        textureCount x 4: offset of each texture's NUL-terminated name
  record table      16-byte records; texture t's record is number firstTextureRecord + t
  object table      objectCount x 12: nameOffset, type, dataOffset
  polygon header    64 bytes at dataOffset (type 1): word0, vertexHeaderOffset, word2, word3,
                    word4, orderCount, orderTableOffset, boxMin xyz, boxMax xyz (floats),
                    word13, word14, word15
  vertex header     36: vertexCount, vertexOffset, word2..4, colourCount, colourOffset, word7,
                    uvHeaderOffset
  uv header         8: uvCount, uvOffset
  arrays            vertices 12 (x, y, z floats), colours 4 (blue, green, red, extra),
                    uvs 8 (u, v floats), orders 16 (word0, indexCount, indexOffset,
                    textureRecord), index lists 2 (signed 16-bit)
"""
import struct

KEPT = 0x5A5A0000  # marks the words the reader keeps without interpreting


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def box(vertices):
    lo = [0.0, 0.0, 0.0]
    hi = [0.0, 0.0, 0.0]
    for v in vertices:
        for a in range(3):
            lo[a] = min(lo[a], f32(v[a]))
            hi[a] = max(hi[a], f32(v[a]))
    if all(x == 0 for x in lo + hi):
        return lo, hi
    return [f32(x - 2048.0) for x in lo], [f32(x + 2048.0) for x in hi]


class Rav:
    def __init__(self, textures, objects, first_record=2):
        self.buf = bytearray(36)
        self.pos = {}
        t_count = len(textures)
        name_table = self.reserve(4 * t_count)
        for t, name in enumerate(textures):
            self.put32(name_table + 4 * t, self.add_name(name))
        record_table = self.reserve(16 * (first_record + t_count))
        for r in range(first_record + t_count):
            self.buf[record_table + 16 * r:record_table + 16 * r + 16] = bytes([0xE0 | r]) * 16
        records = {name: record_table + (first_record + t) * 16 for t, name in enumerate(textures)}
        object_table = self.reserve(12 * len(objects))
        for i, o in enumerate(objects):
            entry = object_table + 12 * i
            self.pos[f'obj{i}.entry'] = entry
            self.put32(entry, self.add_name(o['name']))
            self.put32(entry + 4, o.get('type', 1))
            if o.get('type', 1) == 1:
                self.put32(entry + 8, self.add_polygon(i, o, records))
            else:
                self.put32(entry + 8, self.add(b'\xAB' * 16))  # data of another kind, never read
        struct.pack_into('<9i', self.buf, 0, object_table, t_count, name_table, KEPT + 3,
                         record_table, first_record, record_table, len(objects), object_table)

    def reserve(self, size):
        return self.add(bytes(size))

    def add(self, data):
        while len(self.buf) % 4:
            self.buf.append(0)
        at = len(self.buf)
        self.buf += data
        return at

    def add_name(self, name):
        return self.add(name.encode('latin-1') + b'\0')

    def put32(self, at, value):
        struct.pack_into('<i', self.buf, at, value)

    def add_polygon(self, i, o, records):
        vertices = o.get('vertices', [])
        uvs = o.get('uvs', [])
        colours = o.get('colours', [])
        orders = o.get('orders', [])
        poly = self.reserve(64)
        vheader = self.reserve(36)
        uvheader = self.reserve(8)
        vertex_at = self.add(b''.join(struct.pack('<3f', *v) for v in vertices))
        colour_at = self.add(b''.join(bytes(c) for c in colours))
        uv_at = self.add(b''.join(struct.pack('<2f', *uv) for uv in uvs))
        order_table = self.reserve(16 * len(orders))
        for e, (texture, indices) in enumerate(orders):
            index_at = self.add(struct.pack(f'<{len(indices)}h', *indices))
            record = records[texture] if isinstance(texture, str) else texture
            struct.pack_into('<4i', self.buf, order_table + 16 * e, KEPT + 100 + e, len(indices),
                             index_at, record)
        lo, hi = box(vertices)
        struct.pack_into('<7i6f3i', self.buf, poly, KEPT, vheader, vheader, KEPT + 1, poly,
                         len(orders), order_table, *lo, *hi, KEPT + 13, uvheader, KEPT + 15)
        struct.pack_into('<9i', self.buf, vheader, len(vertices), vertex_at, KEPT + 2, KEPT + 3,
                         KEPT + 4, len(colours), colour_at, KEPT + 7, uvheader)
        struct.pack_into('<2i', self.buf, uvheader, len(uvs), uv_at)
        self.pos.update({f'obj{i}.poly': poly, f'obj{i}.vheader': vheader,
                         f'obj{i}.uvheader': uvheader, f'obj{i}.orders': order_table})
        return poly

    def bytes(self):
        return bytes(self.buf)


def quad(x0, x1, y0, y1, z):
    return [(x0, y0, z), (x1, y0, z), (x1, y1, z), (x0, y1, z)]


GREY = (0xC8, 0xC8, 0xC8, 0xFF)

STADIUM_TEXTURES = ['tp00', 'tp01', 'rowa', 'Adba']
STADIUM_OBJECTS = [
    # Fewer texture coordinates and colours than vertices, and an entry whose record names no
    # texture.
    {'name': 'abcdef', 'vertices': [(1.5, -2, 0), (3, 4, 5), (-1, 0.5, -7)],
     'uvs': [(0.25, 1), (0.5, 0.5)], 'colours': [(0x10, 0x20, 0x30, 0x40)],
     'orders': [('tp00', [0, 1, 2]), (0x12345, [2, 1])]},
    {'name': 'abc', 'type': 2},
    {'name': 'empty'},
    {'name': 'seat', 'vertices': quad(-10, 10, 0, 20, 55.5),
     'uvs': [(0, 1), (1, 1), (1, 0), (0, 0)], 'colours': [GREY] * 4,
     'orders': [('tp01', [0, 1, 2, 3])]},
    {'name': 'board', 'vertices': quad(-3000, 3000, 0, 250, -4000),
     'uvs': [(0, 0.33), (1, 0.33), (1, 0), (0, 0)],
     'colours': [(0xFF, 0x80, 0x00, 0x7F), (0x01, 0x02, 0x03, 0x04), (0, 0, 0, 0), (9, 9, 9, 9)],
     'orders': [('Adba', [0, 1, 2, 3]), ('rowa', [3, 2, 1, 0])]},
]

CROWD_TEXTURES = ['rowa', 'rowb']
CROWD_OBJECTS = [
    {'name': f'crowd{n}', 'vertices': quad(-100 + 200 * n, 100 + 200 * n, 50 * n, 50 * n + 40,
                                           3000 + 60 * n),
     'uvs': [(0, 1), (1, 1), (1, 0), (0, 0)],
     'colours': [(0xA0 + n, 0xB0 + n, 0xC0 + n, 0xFF)] * 4,
     'orders': [('rowa' if n % 2 == 0 else 'rowb', [0, 1, 2, 3])]}
    for n in range(4)
]


# Q7 objects: one quad and one texture entry each. Object 1 holds the vertex (1, 2, 3) and the
# second texture; object 3's entry names no texture; object 0 is never written to a .dw file.
Q7_TEXTURES = ['tp00', 'tp01', 'rowa']
Q7_OBJECTS = [
    {'name': 'zero', 'vertices': quad(-5, 5, 0, 10, 1.25), 'uvs': [(0, 0)] * 4,
     'colours': [GREY] * 4, 'orders': [('tp00', [0, 1, 2, 3])]},
    {'name': 'one', 'vertices': [(1, 2, 3), (4.5, 2, 3), (4.5, 7.25, 3), (1, 7.25, 3)],
     'uvs': [(0, 0)] * 4, 'colours': [GREY] * 4, 'orders': [('tp01', [0, 1, 2, 3])]},
    {'name': 'two', 'vertices': quad(-3000, 3000, 0, 250, -4000.5), 'uvs': [(0, 0)] * 4,
     'colours': [GREY] * 4, 'orders': [('rowa', [0, 1, 2, 3])]},
    {'name': 'three', 'vertices': quad(10, 20, -0.125, 30, 4), 'uvs': [(0, 0)] * 4,
     'colours': [GREY] * 4, 'orders': [(0x4242, [0, 1, 2, 3])]},
    {'name': 'four', 'vertices': quad(-1, 1, -2, 2, -8), 'uvs': [(0, 0)] * 4,
     'colours': [GREY] * 4, 'orders': [('tp00', [3, 2, 1, 0])]},
]

DW_HEADER = (
    '4\r\n//\tNumber of Objects: {n}\r\n\r\nLengthUnits: Feet.3\r\nAngleUnits: Degrees.2\r\n'
    'BackgroundGridSizeAndSpacing: 50, 50\r\nSectionPoint: 0 -4.572 1.2192\r\n'
    'SnapGridSpacing: 50\r\n\r\nSnapToHandleDistance: 2\r\nWallifyThickness: 0.5\r\n'
    'CircleFaceting: 16\r\nRotationConstraint: 45\r\nRotationPrecision: 0.5\r\n'
    'PerspLinkedWithAxon: 0\r\nViewRotateFactor: 20\r\nViewMoveFactor: 20\r\n\r\n'
    'SunStudyWidthAndHeight: 200, 200\r\nSunStudyFrameCount: 3\r\nSunStudyQuickTime: 1\r\n'
    'SunStudyPICT: 0\r\nSunStudyStartTime: 11:00\r\nSunStudyEndTime: 13:00\r\n\r\n'
    'Latitude: 40\r\nGroundPlaneVisible: 1\r\nGroundColor: 32110  37355  29490\r\n'
    'SkyColor: 51110  58320  65535\r\nObjectColor: 65535  64000  56000\r\n\r\n'
    'numPhases: 1\r\n\r\nPhase: Sketch 1\r\n1  1  1\r\n\r\n')


def design_workshop(textures, objects, materials):
    """The .dw text expected of a RAV file of Q7 objects, written independently of Quorl."""
    out = DW_HEADER.format(n=len(objects) - 1)
    out += f'numMaterials: {len(textures)}\r\n\r\n'
    for t, name in enumerate(textures):
        out += f'Material: {name}\r\n{t + 1}\r\n\r\n'
    for o, m in zip(objects[1:], materials):
        out += f'Polyline:\r\nPhase: 1\r\nMat: {m}\r\nName:\r\nColor: 65535 64000 56000\r\n'
        out += 'numVerts: 4\r\n'
        for x, y, z in o['vertices']:
            out += f'{f32(x):.6f} {f32(z):.6f} {f32(y):.6f} 1\r\n'
        out += 'numEdges: 4\r\n0 1\r\n1 2\r\n2 3\r\n3 0\r\nnumFaces: 0\r\nnumOpenings: 0\r\n\r\n'
    return (out + '\r\n').encode('latin-1')


# Shading: the largest |x| is 5000 and the largest |z| exactly 3500; the triangle is no Q7.
SHADE_OBJECTS = [
    {'name': 'east', 'vertices': [(3750, 0, 0), (5000, 0, 0), (5000, 10, 0), (3750, 10, 0)],
     'uvs': [(0, 0)] * 4, 'colours': [(200, 200, 200, 7)] * 4, 'orders': [('tp00', [0, 1, 2, 3])]},
    {'name': 'north', 'vertices': [(0, 0, 3500), (10, 0, 3500), (10, 0, -3500), (0, 0, -3500)],
     'uvs': [(0, 0)] * 4, 'colours': [(100, 100, 100, 9)] * 4, 'orders': [('tp00', [0, 1, 2, 3])]},
    {'name': 'tri', 'vertices': [(9000, 0, 0), (0, 0, 0), (0, 0, 9000)],
     'colours': [(50, 60, 70, 80)] * 3, 'orders': [('tp00', [0, 1, 2])]},
]

# Lightwave: a triangle, two quads sharing an edge, a quad at the origin and a last quad.
LWO_OBJECTS = [
    {'name': 'tri', 'vertices': [(0, 0, 0), (1, 0, 0), (0, 1, 0)]},
    {'name': 'left', 'vertices': [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]},
    {'name': 'right', 'vertices': [(1, 0, 0), (2, 0, 0), (2, 1, 0), (1, 1, 0)]},
    {'name': 'origin', 'vertices': [(0, 0, 0), (-0.0, 0, 0), (0, 0, 0), (0, 0, 0)]},
    {'name': 'last', 'vertices': [(5, 5, 5), (6, 5, 5), (6, 6, 5), (5, 6, -0.0)]},
]


def be_chunk(name, body):
    data = name + struct.pack('>I', len(body)) + body
    return data + (b'\0' if len(body) % 2 else b'')


def lightwave(points, polygons, extra=b''):
    """An LWOB file: polygons are lists of point indices; an odd-sized chunk comes first."""
    body = b'LWOB' + be_chunk(b'ODDC', b'abc') + extra
    body += be_chunk(b'PNTS', b''.join(struct.pack('>3f', *p) for p in points))
    pols = b''
    for poly in polygons:
        pols += struct.pack(f'>H{len(poly)}Hh', len(poly), *poly, 1)
    body += be_chunk(b'POLS', pols)
    return b'FORM' + struct.pack('>I', len(body)) + body


def fsh(entries, count=None, signature=b'SHPI'):
    """An FSH archive: entries are (name, width, height); each entry's data is its 16-byte
    header (4 bytes of our own, width, height, 8 more bytes)."""
    n = len(entries)
    directory_end = 16 + 8 * n
    data = b''
    directory = b''
    for i, (name, w, h) in enumerate(entries):
        directory += name + struct.pack('<I', directory_end + len(data))
        data += struct.pack('<4sHH8s', bytes([0x7B, i, 0, 0]), w, h, b'\xCC' * 8)
    total = directory_end + len(data)
    return (signature + struct.pack('<I', total) + struct.pack('<I', n if count is None else count)
            + b'GIMX' + directory + data)


def patched(data, changes):
    out = bytearray(data)
    for at, value in changes:
        struct.pack_into('<i', out, at, value)
    return bytes(out)


def write(name, data):
    with open(name, 'wb') as f:
        f.write(data)


def main():
    stadium = Rav(STADIUM_TEXTURES, STADIUM_OBJECTS)
    good = stadium.bytes()
    write('stadium.rav', good)
    write('crowd.rav', Rav(CROWD_TEXTURES, CROWD_OBJECTS).bytes())
    # A crowd file as the stadium tools leave it: a first object of another kind, then quads.
    write('rhino_crowd.rav',
          Rav(CROWD_TEXTURES, [{'name': 'stand', 'type': 2}] + CROWD_OBJECTS).bytes())

    # Every checked offset that may equal the file's length does so here; each *_past_end file
    # is the same with one of them a byte further.
    p = stadium.pos
    L = len(good)
    at_end = {
        'start_word0': 0,
        'start_word4': 16,
        'texture_name': 8 + 0,  # replaced below: the name table's last entry
        'object_data': p['obj1.entry'] + 8,
        'object_name': p['obj2.entry'],
        'poly_word2': p['obj2.poly'] + 8,
        'poly_word4': p['obj2.poly'] + 16,
        'poly_word14': p['obj2.poly'] + 56,
        'order_table': p['obj2.poly'] + 24,
        'vertex_offset': p['obj2.vheader'] + 4,
        'uv_offset': p['obj2.uvheader'] + 4,
    }
    name_table = struct.unpack_from('<i', good, 8)[0]
    at_end['texture_name'] = name_table + 4 * (len(STADIUM_TEXTURES) - 1)
    write('offsets_at_end.rav', patched(good, [(at, L) for at in at_end.values()]))
    for fault, at in at_end.items():
        write(f'{fault}_past_end.rav',
              patched(good, [(a, L) for a in at_end.values() if a != at] + [(at, L + 1)]))

    huge = 0x7FFFFFFF
    faults = {
        'texture_count_huge': [(4, huge)],
        'object_count_huge': [(28, huge)],
        'order_count_huge': [(p['obj0.poly'] + 20, huge)],
        'vertex_count_huge': [(p['obj0.vheader'], huge)],
        'colour_count_huge': [(p['obj0.vheader'] + 20, huge)],
        'uv_count_huge': [(p['obj0.uvheader'], huge)],
        'index_count_huge': [(p['obj0.orders'] + 4, huge)],
        'object_table_negative': [(32, -12)],
        'vertex_offset_negative': [(p['obj3.vheader'] + 4, -12)],
        'name_offset_negative': [(p['obj3.entry'], -1)],
        'poly_header_cut': [(p['obj4.entry'] + 8, L - 32)],
        'vertex_header_cut': [(p['obj4.poly'] + 4, L - 8)],
        'vertex_array_cut': [(p['obj4.vheader'] + 4, L - 40)],
        'colour_array_cut': [(p['obj4.vheader'] + 24, L - 8)],
        'uv_header_cut': [(p['obj4.vheader'] + 32, L - 4)],
        'uv_array_cut': [(p['obj4.uvheader'] + 4, L - 16)],
        'index_list_cut': [(p['obj4.orders'] + 8, L - 4)],
        # Two faults: the one the format's own checks find is named.
        'index_list_cut_and_vertex_offset_past_end': [(p['obj4.orders'] + 8, L - 4),
                                                      (p['obj4.vheader'] + 4, L + 1)],
        'colour_array_cut_and_uv_offset_past_end': [(p['obj4.vheader'] + 24, L - 8),
                                                    (p['obj4.uvheader'] + 4, L + 1)],
    }
    for fault, changes in faults.items():
        write(f'{fault}.rav', patched(good, changes))
    write('truncated_header.rav', good[:20])

    write('q7.rav', Rav(Q7_TEXTURES, Q7_OBJECTS).bytes())
    write('q7.dw', design_workshop(Q7_TEXTURES, Q7_OBJECTS, [2, 3, 4, 1]))
    write('shade.rav', Rav(['tp00'], SHADE_OBJECTS).bytes())
    write('lightwave.rav', Rav(['tp00'], LWO_OBJECTS).bytes())
    write('two_quads.rav', Rav(['tp00'], LWO_OBJECTS[:4]).bytes())
    # A triangle before two quadrilaterals that share an edge.
    write('triangle_first.lwo',
          lightwave([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (2, 0, 0), (2, 1, 0), (9, 9, 9)],
                    [[6, 0, 1], [0, 1, 2, 3], [1, 4, 5, 2]]))
    # The second polygon names point 7 of seven.
    write('point_past_end.lwo',
          lightwave([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (2, 0, 0), (2, 1, 0), (9, 9, 9)],
                    [[0, 1, 2, 3], [1, 4, 7, 2], [1, 4, 5, 2]]))
    good_lwo = lightwave([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)], [[0, 1, 2, 3]])
    write('chunk_past_end.lwo', good_lwo[:-6])
    write('not_iff.lwo', b'LIST' + good_lwo[4:])
    # Not generated here but kept as they were reported: form_without_chunks.lwo, a bare FORM
    # header of type AIFF, and pols_chunk_cut.lwo, the export of lightwave.rav cut to 190 bytes,
    # inside its POLS chunk.

    write('abc.fsh', fsh([(b'A\0\0\0', 128, 128), (b'B   ', 128, 128), (b'C!c1', 256, 128)]))
    write('two256.fsh', fsh([(b'big1', 256, 256), (b'big2', 256, 256)]))
    write('too_large.fsh', fsh([(b'ok01', 16, 16), (b'wide', 257, 10), (b'tall', 10, 300)]))
    names = [b'tx07', b'Ab01', b'tx03', b'zz09', b'aB02', b'tx05', b'q100', b'mm55', b'TX00',
             b'tx10']
    write('ten.fsh', fsh([(n, 32, 32) for n in names]))
    write('empty.fsh', fsh([]))
    write('count_huge.fsh', fsh([(b'only', 8, 8)], count=0x40000000))
    write('signature_case.fsh', fsh([(b'only', 8, 8)], signature=b'SHPi'))
    past = bytearray(fsh([(b'last', 8, 8), (b'gone', 8, 8)]))
    struct.pack_into('<I', past, 16 + 8 + 4, len(past) - 4)
    write('entry_past_end.fsh', bytes(past))
    write('names.rav', Rav(['tp00', 'tp01', 'tp02', 'tp03', 'tp04'], [{'name': 'n'}]).bytes())

    # The last object's name runs up to the file's end without its NUL.
    tail = Rav(['tp00'], [{'name': 'first'}, {'name': 'old'}])
    data = bytearray(tail.bytes())
    struct.pack_into('<i', data, tail.pos['obj1.entry'], len(data))
    write('name_without_nul.rav', bytes(data) + b'tail')
    # A name longer than the 1,024-byte name buffer.
    write('long_name.rav', Rav(['tp00'], [{'name': 'n' * 1500}, {'name': 'short'}]).bytes())


if __name__ == '__main__':
    main()
