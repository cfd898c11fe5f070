#!/usr/bin/env python3
"""Writes the RAV exported text fixtures of the crowd tests, in Quorl's layout (CR LF line
ends, tab-indented keys), and copies of them cut or spoiled in one place each.

Run from this folder: python3 make_rav_fixtures.py
"""


def vertex(x, y, z, u, v, colour):
    return "\t\t%s, %s, %s, %s, %s, %s" % (x, y, z, u, v, colour)


def entry(name, indices, count=None):
    n = len(indices) if count is None else count
    return ["\t\tNAME=" + name, "\t\t\tORDERCOUNT=%s" % n,
            "\t\t\tORDER=" + ", ".join(str(i) for i in indices)]


def obj(number, name, vertices, entries, vertex_count=None, texture_count=None):
    vc = len(vertices) if vertex_count is None else vertex_count
    tc = len(entries) if texture_count is None else texture_count
    lines = ["Object %d:" % number, "\tNAME=" + name, "\tVERTEXES=%s" % vc] + vertices
    lines.append("\tTEXTURES=%s" % tc)
    for e in entries:
        lines += e
    return lines


def write(name, lines, end="\r\n", final_end=True):
    text = end.join(lines) + (end if final_end else "")
    with open(name, "wb") as f:
        f.write(text.encode("latin-1"))


def crowd_row(number, texture, x0, y0, z0, colour, vertex_count=None, texture_count=None):
    """A crowd row 200 long and 40 high, stored as Quorl exports it: (u, v) = (0, 1), (1, 1),
    (1, 0), (0, 0) on vertices 0 to 3."""
    vs = [vertex(x0, y0, z0, 0, 1, colour), vertex(x0 + 200, y0, z0, 1, 1, colour),
          vertex(x0 + 200, y0 + 40, z0, 1, 0, colour), vertex(x0, y0 + 40, z0, 0, 0, colour)]
    return obj(number, "row%d" % number, vs, [entry(texture, [0, 1, 2, 3])], vertex_count,
               texture_count)


# The reader's main fixture: counts written as 2.5 (read as 2) and 3.5 (read as 4), a colour
# in upper and one in lower case, a name with a leading blank, an object with two texture
# entries (no quad for the builders) and one object past the count that must not be read.
layout = ["EXMODE=29", "OBJECTS=2.5"]
layout += obj(0, "stand front",
              [vertex("10.500000", "-2.000000", "3.250000", "0.500000", "1.000000", "80FF00"),
               vertex(20, 0, 0, 1, 1, "00ff00"), vertex(20, 5, 0, 1, 0, "C8C8C8"),
               vertex(10, 5, 0, 0, 0, "0A0B0C")],
              [entry("rowb", [0, 1, 2, 3])], vertex_count="3.5")
layout += obj(1, " two entries", [vertex(0, 0, 0, 0, 0, "000000")] * 4,
              [entry("rowa", []), entry("tp01", [3, 2, 1, 0])])
layout += obj(2, "past the count", [vertex(0, 0, 0, 0, 0, "000000")] * 4,
              [entry("rowa", [0, 1, 2, 3])])
layout.append("[End of file]")
write("rav_layout.txt", layout)

# Four crowd rows, home and away alternating.
rows = ["EXMODE=31", "OBJECTS=4"]
for i in range(4):
    rows += crowd_row(i, "rowa" if i % 2 == 0 else "rowb", 100 * i, 50 * i, 3000 + 60 * i,
                      "C%dB%dA%d" % (i, i, i))
rows.append("[End of file]")
write("crowd_rows.txt", rows)

# Faults: each a copy of crowd_rows.txt spoiled in one place.
write("ends_inside_vertices.txt", rows[:rows.index("Object 2:") + 5])
write("ends_before_order.txt", rows[:rows.index("Object 3:") + 10])
short_vertex = list(rows)
short_vertex[rows.index("Object 1:") + 4] = "\t\t300.000000, 50.000000"
write("vertex_too_few_items.txt", short_vertex)
order_short = list(rows)
order_short[rows.index("Object 0:") + 10] = "\t\t\tORDER=0, 1, 2"
write("order_shorter_than_count.txt", order_short)
negative = list(rows)
negative[rows.index("Object 1:") + 2] = "\tVERTEXES=-4"
write("negative_vertex_count.txt", negative)
huge = list(rows)
huge[1] = "OBJECTS=40000"
write("object_count_beyond_16_bits.txt", huge)
big_number = list(rows)
big_number[rows.index("Object 0:") + 3] = "\t\t1e39, 0, 0, 0, 1, 000000"
write("coordinate_beyond_float.txt", big_number)

# A one-entry object of three vertices: the reader takes it, the builders refuse it.
three = ["EXMODE=29", "OBJECTS=2"] + crowd_row(0, "rowa", 0, 0, 0, "101010")
three += obj(1, "triangle", [vertex(0, 0, 0, 0, 1, "000000"), vertex(1, 0, 0, 1, 1, "000000"),
                             vertex(1, 1, 0, 1, 0, "000000")], [entry("rowb", [0, 1, 2])])
three.append("[End of file]")
write("quad_with_three_vertices.txt", three)

# Boards and banners: one quad per texture name, in this order.
def quads_file(name, textures):
    lines = ["EXMODE=29", "OBJECTS=%d" % len(textures)]
    for i, t in enumerate(textures):
        lines += crowd_row(i, t, 300 * i, 0, 2500, "808080")
    lines.append("[End of file]")
    write(name, lines)


quads_file("boards.txt", ["adba", "adbb", "adbc", "adba", "adbb"])
quads_file("banners.txt", ["hbna", "hfla", "hbnc"])
