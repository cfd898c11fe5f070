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
    }
    for fault, changes in faults.items():
        write(f'{fault}.rav', patched(good, changes))
    write('truncated_header.rav', good[:20])

    # The last object's name runs up to the file's end without its NUL.
    tail = Rav(['tp00'], [{'name': 'first'}, {'name': 'old'}])
    data = bytearray(tail.bytes())
    struct.pack_into('<i', data, tail.pos['obj1.entry'], len(data))
    write('name_without_nul.rav', bytes(data) + b'tail')
    # A name longer than the 1,024-byte name buffer.
    write('long_name.rav', Rav(['tp00'], [{'name': 'n' * 1500}, {'name': 'short'}]).bytes())


if __name__ == '__main__':
    main()
