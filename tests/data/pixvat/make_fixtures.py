#!/usr/bin/env python3
"""Writes the BMP, PGM and PPM fixtures of pixvat's format tests into this folder.

Every good fixture follows a pixel rule that the tests restate independently:
  palette images: index(x, y) = (x + 2 * y) % entries
  24/32/16-bit images: (r, g, b) = (40 * x + 10, 60 * y + 5, 255 - 30 * x - 20 * y)
  gray PGM: v(x, y) = 37 * x + 91 * y (mod 256); 16-bit: 1000 * x + 7 * y + 300
Run it again after changing a rule; the files are small and committed.
"""
import struct

W, H = 5, 3


def rgb(x, y):
    return (40 * x + 10, 60 * y + 5, 255 - 30 * x - 20 * y)


def bmp(name, bits, rows, *, palette=(), info=40, compression=0, clr_used=None, masks=None,
        top_down=False, width=W, height=H, gap=0, off_bits=None):
    """rows: list of packed row bytes, top row first (unpadded)."""
    stride = (width * bits + 31) // 32 * 4
    data = b""
    order = rows if top_down else list(reversed(rows))
    for r in order:
        data += r + b"\0" * (stride - len(r))
    pal = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    extra = b""
    if masks and info == 40:
        extra = struct.pack("<III", *masks)
    header_size = 14 + info + len(extra) + len(pal) + gap
    if clr_used is None:
        clr_used = len(palette) if palette and len(palette) != (1 << bits) else 0
    h = -height if top_down else height
    ih = struct.pack("<IiiHHIIiiII", info, width, h, 1, bits, compression, len(data), 2835,
                     2835, clr_used, 0)
    if info > 40:
        m = masks or (0, 0, 0)
        ih += struct.pack("<IIII", m[0], m[1], m[2], 0)
        ih += b"\0" * (info - len(ih))
    off = header_size if off_bits is None else off_bits
    fh = struct.pack("<2sIHHI", b"BM", header_size + len(data), 0, 0, off)
    with open(name, "wb") as f:
        f.write(fh + ih + extra + pal + b"\x5a" * gap + data)


def packed_indices(bits, n):
    rows = []
    for y in range(H):
        idx = [(x + 2 * y) % n for x in range(W)]
        per = 8 // bits
        out = bytearray()
        for i in range(0, W, per):
            v = 0
            for k in range(per):
                v <<= bits
                if i + k < W:
                    v |= idx[i + k]
            out.append(v)
        rows.append(bytes(out))
    return rows


def colour_palette(n):
    return [((i * 50) % 256, (i * 90 + 30) % 256, (255 - i * 20) % 256) for i in range(n)]


# Palette bitmaps.
bmp("bmp1_black_white.bmp", 1, packed_indices(1, 2), palette=[(0, 0, 0), (255, 255, 255)])
bmp("bmp1_white_black.bmp", 1, packed_indices(1, 2), palette=[(255, 255, 255), (0, 0, 0)])
bmp("bmp4_clrused5.bmp", 4, packed_indices(4, 5), palette=colour_palette(5), clr_used=5)
bmp("bmp8_gray.bmp", 8, packed_indices(8, 256), palette=[(i, i, i) for i in range(256)])
bmp("bmp8_colour.bmp", 8, packed_indices(8, 7), palette=colour_palette(7), clr_used=7)
# A v4 header whose pixel rows start after a gap that only bfOffBits tells.
bmp("bmp8_v4_gap.bmp", 8, packed_indices(8, 7), palette=colour_palette(7), clr_used=7,
    info=108, gap=6)

# True-colour bitmaps.
rows24 = [b"".join(bytes((rgb(x, y)[2], rgb(x, y)[1], rgb(x, y)[0])) for x in range(W))
          for y in range(H)]
bmp("bmp24.bmp", 24, rows24)
bmp("bmp24_top_down.bmp", 24, rows24, top_down=True)
bmp("bmp24_v5.bmp", 24, rows24, info=124)
rows32 = [b"".join(bytes((rgb(x, y)[2], rgb(x, y)[1], rgb(x, y)[0], 0x77)) for x in range(W))
          for y in range(H)]
bmp("bmp32.bmp", 32, rows32)
# Bit fields in a v5 header with the alpha byte first: A R G B from the top byte down is
# stored as B G R A; here red sits in the low byte instead.
rows32r = [b"".join(bytes((rgb(x, y)[0], rgb(x, y)[1], rgb(x, y)[2], 0xFF)) for x in range(W))
           for y in range(H)]
bmp("bmp32_v5_bitfields.bmp", 32, rows32r, info=124, compression=3,
    masks=(0x000000FF, 0x0000FF00, 0x00FF0000))


def rgb565(x, y):
    r, g, b = rgb(x, y)
    return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)


def rgb555(x, y):
    r, g, b = rgb(x, y)
    return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)


bmp("bmp16_565.bmp", 16, [b"".join(struct.pack("<H", rgb565(x, y)) for x in range(W))
                          for y in range(H)], compression=3, masks=(0xF800, 0x07E0, 0x001F))
bmp("bmp16_555.bmp", 16, [b"".join(struct.pack("<H", rgb555(x, y)) for x in range(W))
                          for y in range(H)])

# Bad bitmaps, named after their fault.
bmp("rle8_compressed.bmp", 8, [b"\x03\x01\x00\x00"] * H, palette=colour_palette(4),
    clr_used=4, compression=1)
good = open("bmp24.bmp", "rb").read()
open("truncated_pixels.bmp", "wb").write(good[: len(good) - 20])
open("truncated_header.bmp", "wb").write(good[:30])
bad = bytearray(good)
struct.pack_into("<i", bad, 18, 0)
open("zero_width.bmp", "wb").write(bad)
bad = bytearray(good)
struct.pack_into("<ii", bad, 18, 100000, 100000)
open("size_past_end.bmp", "wb").write(bad)


def pnm(name, magic, header_middle, payload):
    with open(name, "wb") as f:
        f.write(magic + header_middle + payload)


gray8 = bytes((37 * x + 91 * y) % 256 for y in range(2) for x in range(3))
pnm("gray8_comments.pgm", b"P5", b"\n# made by hand\n3 # width\n2\n# max next\n255\n", gray8)
gray16 = b"".join(struct.pack(">H", 1000 * x + 7 * y + 300) for y in range(2) for x in range(4))
pnm("gray16.pgm", b"P5", b"\n4 2\n65535\n", gray16)
colour8 = bytes(c for y in range(H) for x in range(W) for c in rgb(x, y))
pnm("colour8.ppm", b"P6", b"\n5 3 255\n", colour8)
colour16 = b"".join(struct.pack(">HHH", *(4 * c for c in rgb(x, y)))
                    for y in range(2) for x in range(2))
pnm("colour16.ppm", b"P6", b"\t2\r\n2\n1023\n", colour16)

pnm("ascii_p2.pgm", b"P2", b"\n2 1\n255\n", b"1 2\n")
pnm("bitmap_p4.pgm", b"P4", b"\n8 1\n", b"\x55")
pnm("zero_width.pgm", b"P5", b"\n0 2\n255\n", b"")
pnm("truncated_samples.pgm", b"P5", b"\n3 2\n255\n", gray8[:4])
pnm("header_only.ppm", b"P6", b"\n3 2\n255\n", b"")
pnm("maxval_zero.pgm", b"P5", b"\n3 2\n0\n", gray8)
# 2147483647 x 2147483647 x 3 samples x 2 bytes does not fit 64 bits.
pnm("size_past_64_bits.ppm", b"P6", b"\n2147483647 2147483647\n65535\n", colour16)

# 16-bit image for the automatic contrast on 8-bit output: 1000 voxels, one at 0 and one at
# 65535, the rest spread over 1000..1999. Clipping 0.2 % at each end ignores the two.
values = [0, 65535] + [1000 + i for i in range(998)]
pnm("contrast16.pgm", b"P5", b"\n40 25\n65535\n", b"".join(struct.pack(">H", v) for v in values))

# Image lists: three equal slices under a voxel-size line, and two images that do not match.
with open("volume.list", "w") as f:
    f.write("# 1 1 3\ngray8_comments.pgm\ngray8_comments.pgm\ngray8_comments.pgm\n")
with open("incompatible.list", "w") as f:
    f.write("gray8_comments.pgm\ngray16.pgm\n")
# A list naming an image that does not exist between two that do; its names are relative to
# the project root, where the test runs it.
with open("list_missing_member.list", "w") as f:
    f.write("tests/data/pixvat/gray8_comments.pgm\nmissing.pgm\ntests/data/pixvat/gray8_comments.pgm\n")
