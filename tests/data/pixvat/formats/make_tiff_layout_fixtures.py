#!/usr/bin/env python3
"""Writes the TIFF fixtures of the strip and tile checks into this folder: files whose strips or
tiles lie in the header, are missing from their arrays, hold fewer bytes than their rows or whose
data is damaged (named after the fault), and sound files of the kinds a careless check refuses or
a careless reader gets wrong (padded strips, counts past the end, tiles through libtiff's RGBA
reading, min-is-white 1-bit pictures, Deflate streams read to their end, min-is-white gray with
an extra sample in separate planes, Deflate streams that hold more than their rows), and files
whose tags libtiff repairs (a ColorMap cut off by the end of the file, a Photometric tag of the
wrong type, a JPEG strip narrower than the picture).

Files are built byte by byte here (zlib for Deflate, PackBits by this script), but for the fax
and JPEG pictures, which tiffcp (libtiff-tools) codes. Pixels follow the rules of
make_format_fixtures.py: gray (3x + 5y) mod 256, 16-bit gray (4099x + 7919y + 1000) mod 65536,
the colour and palette rules, and bilevel: black where (x + 2y) mod 3 is 0, else white. Pictures
are 12 x 10 in strips of 3 rows (the last of 1) unless the name says tiles, which are 16 x 16 in a
20 x 20 picture.
Damaged data is damaged at fixed places, chosen so that the readers before the checks gave
wrong pixels without a word. Run it again after changing a rule; the files are small and
committed.
"""
import os
import struct
import subprocess
import sys
import zlib

sys.dont_write_bytecode = True  # the rules are imported from the other generator

from make_format_fixtures import alpha, colour, gray, palette_entry

W, H, RPS = 12, 10, 3
TW = TH = 16
TILED = 20
ASCII, SHORT, LONG, LONG8 = 2, 3, 4, 16


def bilevel(x, y):
    return 0 if (x + 2 * y) % 3 == 0 else 255


def packbits(data):
    out, i = bytearray(), 0
    while i < len(data):
        j = i
        while j < len(data) and j - i < 128 and data[j] == data[i]:
            j += 1
        if j - i >= 2:
            out += bytes([(257 - (j - i)) & 255, data[i]])
            i = j
            continue
        j = i + 1
        while j < len(data) and j - i < 128 and not (j + 1 < len(data) and data[j] == data[j + 1]):
            j += 1
        out += bytes([j - i - 1]) + data[i:j]
        i = j
    return bytes(out)


def bits_reversed(data):
    return bytes(int(format(b, "08b")[::-1], 2) for b in data)


def positions(blocks, head=8):
    """Where write puts the blocks: one after the other from the header on, each at an even
    offset."""
    at, pos = [], head
    for b in blocks:
        at.append(pos)
        pos += len(b) + len(b) % 2
    return at


def write(name, tags, blocks, *, big_endian=False, bigtiff=False, offsets=None, counts=None):
    """tags: {tag: (type, [values])} without the block arrays; blocks: the stored strips or
    tiles in order (tiled when tag 322 is there). offsets and counts, when given, replace the
    arrays (the blocks still lie where they would)."""
    e = ">" if big_endian else "<"
    head = 16 if bigtiff else 8
    data = b"".join(b + b"\0" * (len(b) % 2) for b in blocks)
    at = positions(blocks, head)
    tiled = 322 in tags
    tags = dict(tags)
    wide = LONG8 if bigtiff else LONG
    tags[324 if tiled else 273] = (wide, at if offsets is None else offsets)
    tags[325 if tiled else 279] = (wide, [len(b) for b in blocks] if counts is None else counts)
    fmt = {ASCII: "B", SHORT: "H", LONG: "I", LONG8: "Q"}
    entry_bytes, inline = (20, 8) if bigtiff else (12, 4)
    ifd = head + len(data)
    extra_at = ifd + (8 if bigtiff else 2) + entry_bytes * len(tags) + (8 if bigtiff else 4)
    entries, extra = b"", b""
    for tag in sorted(tags):
        kind, values = tags[tag]
        payload = b"".join(struct.pack(e + fmt[kind], v) for v in values)
        count = struct.pack(e + ("Q" if bigtiff else "I"), len(values))
        if len(payload) <= inline:
            field = payload.ljust(inline, b"\0")
        else:
            field = struct.pack(e + ("Q" if bigtiff else "I"), extra_at + len(extra))
            extra += payload
        entries += struct.pack(e + "HH", tag, kind) + count + field
    order = b"MM" if big_endian else b"II"
    if bigtiff:
        header = order + struct.pack(e + "HHHQ", 43, 8, 0, ifd)
        directory = struct.pack(e + "Q", len(tags)) + entries + struct.pack(e + "Q", 0)
    else:
        header = order + struct.pack(e + "HI", 42, ifd)
        directory = struct.pack(e + "H", len(tags)) + entries + struct.pack(e + "I", 0)
    out = header + bytes(data) + directory + extra
    with open(name, "wb") as f:
        f.write(out)
    return out


def patch_entry(name, tag, value):
    """Sets the value field of a classic little-endian file's entry for tag (the value itself
    where it fits in the entry, else the offset of the values)."""
    data = bytearray(open(name, "rb").read())
    ifd = struct.unpack("<I", data[4:8])[0]
    for i in range(struct.unpack("<H", data[ifd:ifd + 2])[0]):
        at = ifd + 2 + 12 * i
        if struct.unpack("<H", data[at:at + 2])[0] == tag:
            kind = struct.unpack("<H", data[at + 2:at + 4])[0]
            field = struct.pack("<H" if kind == SHORT else "<I", value)
            data[at + 8:at + 12] = field.ljust(4, b"\0")
    with open(name, "wb") as f:
        f.write(data)


def flat_jpeg(width, height, value):
    """A whole JPEG stream (cjpeg, quality 100) of a gray picture of one value, which it keeps
    exactly."""
    pgm = b"P5\n%d %d\n255\n" % (width, height) + bytes([value]) * (width * height)
    return subprocess.run(["cjpeg", "-quality", "100", "-grayscale"], input=pgm,
                          capture_output=True, check=True).stdout


def jpeg_tiles(right, bottom):
    """JPEG tiles of a TILED x TILED gray picture, each of one value (40 + 40 for the right
    column of tiles + 80 for the bottom row), the right ones `right` columns wide and the bottom
    ones `bottom` rows high."""
    return [flat_jpeg(TW if tx == 0 else right, TH if ty == 0 else bottom, 40 + 40 * tx + 80 * ty)
            for ty in range(2) for tx in range(2)]


def base_tags(width, height, samples, bits, photometric, compression, *, rps=None, tile=False,
              planar=False, extra=()):
    tags = {256: (LONG, [width]), 257: (LONG, [height]), 258: (SHORT, [bits] * samples),
            259: (SHORT, [compression]), 262: (SHORT, [photometric]),
            277: (SHORT, [samples]), 284: (SHORT, [2 if planar else 1])}
    if tile:
        tags[322], tags[323] = (LONG, [TW]), (LONG, [TH])
    else:
        tags[278] = (LONG, [rps or RPS])
    for tag, kind, values in extra:
        tags[tag] = (kind, values)
    return tags


def gray_rows(width, height):
    return [bytes(gray(x, y, 8) for x in range(width)) for y in range(height)]


def strips_of(rows, rps=RPS):
    return [b"".join(rows[y:y + rps]) for y in range(0, len(rows), rps)]


def tiles_of(pixel, samples, planes=1):
    """Tiles of a TILED x TILED picture, pixel(x, y) giving the samples of a pixel; the part of
    a tile past the picture is zero. planes > 1: one set of tiles per sample."""
    out = []
    for plane in range(planes):
        for ty in range(0, TILED, TH):
            for tx in range(0, TILED, TW):
                t = bytearray()
                for y in range(ty, ty + TH):
                    for x in range(tx, tx + TW):
                        if x < TILED and y < TILED:
                            s = pixel(x, y)
                            t += bytes(s[plane:plane + 1] if planes > 1 else s)
                        else:
                            t += bytes(1 if planes > 1 else samples)
                out.append(bytes(t))
    return out


def pack_bits_row(values):
    """1-bit samples (0 or 1) packed from the most significant bit."""
    out = bytearray((len(values) + 7) // 8)
    for i, v in enumerate(values):
        out[i // 8] |= v << (7 - i % 8)
    return bytes(out)


def damaged_deflate(stream, need):
    """The stream with the first byte changed (XOR 0x5A) that still inflates to at least need
    bytes before its damage shows: what a decoder that stops where the rows are full takes
    for sound."""
    for i in range(2, len(stream)):
        d = bytearray(stream)
        d[i] ^= 0x5A
        z = zlib.decompressobj()
        try:
            got = z.decompress(bytes(d), need)
        except zlib.error:
            continue
        if len(got) == need and got != zlib.decompress(stream)[:need]:
            try:
                zlib.decompress(bytes(d))
            except zlib.error:
                return bytes(d)
    raise RuntimeError("no damage of the kind wanted")


def make_damaged():
    rows = gray_rows(W, H)
    strips = strips_of(rows)
    gray_tags = base_tags(W, H, 1, 8, 1, 1)
    # Uncompressed: a strip in the header; the second strip and its count cut to half in a
    # picture whose height is a multiple of RowsPerStrip (libtiff then computes counts of its
    # own, which hold the rows); the same in big-endian order.
    at = positions(strips)
    write("tiff_strip_in_header.tif", gray_tags, strips, offsets=[at[0], 4] + at[2:])
    rows9 = gray_rows(W, 9)
    cut = strips_of(rows9)
    cut[1] = cut[1][:len(cut[1]) // 2]
    write("tiff_strip_cut_counts_recomputed.tif", base_tags(W, 9, 1, 8, 1, 1), cut)
    write("tiff_strip_cut_big_endian.tif", base_tags(W, 9, 1, 8, 1, 1), cut, big_endian=True)
    # BigTIFF, whose header is 16 bytes: a strip at offset 12.
    at = positions(strips, 16)
    write("tiff_bigtiff_strip_in_header.tif", gray_tags, strips, bigtiff=True,
          offsets=[at[0], 12] + at[2:])
    # PackBits: a strip at offset 0, the offsets one short, a run that asks for more bytes than
    # the strip's rows hold.
    packed = [packbits(s) for s in strips]
    pb_tags = base_tags(W, H, 1, 8, 1, 32773)
    at = positions(packed)
    write("tiff_packbits_strip_at_offset_0.tif", pb_tags, packed, offsets=[at[0], 0] + at[2:])
    write("tiff_packbits_strip_missing.tif", pb_tags, packed, offsets=at[:-1])
    over = list(packed)
    over[1] = bytes([0x81]) + over[1][1:]  # a literal run's count made a 128-byte repeat
    write("tiff_packbits_run_overruns_strip.tif", pb_tags, over)

    # Tiles of 8-bit RGB, read directly: a tile at offset 0, a PackBits tile in the header, the
    # offsets one short, a tile and its count cut to half.
    rgb_tiles = tiles_of(lambda x, y: colour(x, y), 3)
    rgb_tags = base_tags(TILED, TILED, 3, 8, 2, 1, tile=True)
    at = positions(rgb_tiles)
    write("tiff_tile_at_offset_0.tif", rgb_tags, rgb_tiles, offsets=[at[0], 0] + at[2:])
    packed_tiles = [packbits(t) for t in rgb_tiles]
    packed_at = positions(packed_tiles)
    write("tiff_packbits_tile_in_header.tif", base_tags(TILED, TILED, 3, 8, 2, 32773, tile=True),
          packed_tiles, offsets=[packed_at[0], 4] + packed_at[2:])
    write("tiff_tile_offsets_short.tif", rgb_tags, rgb_tiles, offsets=at[:-1])
    cut_tiles = list(rgb_tiles)
    cut_tiles[1] = cut_tiles[1][:len(cut_tiles[1]) // 2]
    write("tiff_tile_cut.tif", rgb_tags, cut_tiles)
    # A palette picture in tiles (libtiff's RGBA reading) with a tile at offset 0.
    cmap = [palette_entry(i)[c] * 257 for c in range(3) for i in range(256)]
    pal_tiles = tiles_of(lambda x, y: [(x + 2 * y) % 16], 1)
    pal_tags = base_tags(TILED, TILED, 1, 8, 3, 1, tile=True, extra=[(320, SHORT, cmap)])
    pal_at = positions(pal_tiles)
    write("tiff_palette_tile_at_offset_0.tif", pal_tags, pal_tiles,
          offsets=[pal_at[0], 0] + pal_at[2:])

    # Deflate data damaged in one byte, still giving the rows' bytes: in a strip decoded by our
    # own decoder, in one with the horizontal predictor, in a tile, and in a palette picture
    # converted by libtiff's RGBA reading.
    deflated = [zlib.compress(s) for s in strips]
    bad = list(deflated)
    bad[1] = damaged_deflate(deflated[1], len(strips[1]))
    write("tiff_deflate_strip_damaged.tif", base_tags(W, H, 1, 8, 1, 8), bad)
    diff = [bytes((r[x] - (r[x - 1] if x else 0)) & 255 for x in range(W)) for r in rows]
    predicted = [zlib.compress(s) for s in strips_of(diff)]
    predicted[1] = damaged_deflate(predicted[1], len(strips[1]))
    write("tiff_deflate_predictor_strip_damaged.tif",
          base_tags(W, H, 1, 8, 1, 8, extra=[(317, SHORT, [2])]), predicted)
    gray_tiles = tiles_of(lambda x, y: [gray(x, y, 8)], 1)
    deflated_tiles = [zlib.compress(t) for t in gray_tiles]
    deflated_tiles[1] = damaged_deflate(deflated_tiles[1], TW * TH)
    write("tiff_deflate_tile_damaged.tif", base_tags(TILED, TILED, 1, 8, 1, 8, tile=True),
          deflated_tiles)
    pal_strips = strips_of([bytes((x + 2 * y) % 16 for x in range(W)) for y in range(H)])
    pal_deflated = [zlib.compress(s) for s in pal_strips]
    pal_deflated[1] = damaged_deflate(pal_deflated[1], len(pal_strips[1]))
    write("tiff_deflate_palette_damaged.tif",
          base_tags(W, H, 1, 8, 3, 8, extra=[(320, SHORT, cmap)]), pal_deflated)
    # The same in tiles, which libtiff decodes for its RGBA reading (the strips above are ours).
    pal_tiles = [zlib.compress(t) for t in tiles_of(lambda x, y: [(x + 2 * y) % 16], 1)]
    pal_tiles[1] = damaged_deflate(pal_tiles[1], TW * TH)
    write("tiff_deflate_palette_tiles_damaged.tif",
          base_tags(TILED, TILED, 1, 8, 3, 8, tile=True, extra=[(320, SHORT, cmap)]), pal_tiles)
    # Palette Deflate tiles that claim 60 GiB each in a 20 x 20 picture (their streams
    # hold a few rows), which libtiff's RGBA reading is left to.
    huge_tags = base_tags(TILED, TILED, 1, 8, 3, 8, tile=True, extra=[(320, SHORT, cmap)])
    huge_tags[323] = (LONG, [0xF0000010])
    write("tiff_deflate_tile_claims_gigabytes.tif", huge_tags,
          [zlib.compress(bytes(TW * TH)) for _ in range(2)])
    # Gray with an extra sample that is not shown, in planes of tiles: the extra plane's tile
    # is damaged.
    planar_tiles = [zlib.compress(t) for t in
                    tiles_of(lambda x, y: [gray(x, y, 8), (29 * x + 41 * y) % 256], 2, planes=2)]
    planar_tiles[5] = damaged_deflate(planar_tiles[5], TW * TH)
    write("tiff_deflate_extra_plane_damaged.tif",
          base_tags(TILED, TILED, 2, 8, 1, 8, tile=True, planar=True, extra=[(338, SHORT, [0])]),
          planar_tiles)

    # Tags libtiff repairs with no more than a message: a ColorMap that runs past the end of the
    # file (dropped: the indices would be read as gray), a min-is-white picture whose Photometric
    # tag is of the wrong type (dropped: the picture would come out inverted), and a JPEG strip
    # one column narrower than the picture (libtiff would invent the column).
    write("tiff_palette_colormap_past_end.tif",
          base_tags(W, H, 1, 8, 3, 8, extra=[(320, SHORT, cmap)]),
          [zlib.compress(s) for s in pal_strips])
    size = os.path.getsize("tiff_palette_colormap_past_end.tif")
    patch_entry("tiff_palette_colormap_past_end.tif", 320, size - 512)
    write("tiff_photometric_wrong_type.tif",
          base_tags(W, H, 1, 8, 0, 1, extra=[(262, ASCII, [0])]), strips)
    # An Orientation libtiff does not know, which it drops for top to bottom.
    write("tiff_orientation_unknown.tif", base_tags(W, H, 1, 8, 1, 1, extra=[(274, SHORT, [9])]),
          strips)
    write("jpeg_source.tif", base_tags(W + 1, H, 1, 8, 1, 1, rps=H),
          [b"".join(bytes(gray(x, y, 8) for x in range(W + 1)) for y in range(H))])
    subprocess.run(["tiffcp", "-c", "jpeg", "-r", "16", "jpeg_source.tif",
                    "tiff_jpeg_strip_narrower.tif"], check=True)
    os.remove("jpeg_source.tif")
    patch_entry("tiff_jpeg_strip_narrower.tif", 256, W + 2)
    # JPEG tiles at the right edge one column narrower than the part of them in the picture.
    write("tiff_jpeg_tile_narrower_than_the_picture.tif",
          base_tags(TILED, TILED, 1, 8, 1, 7, tile=True), jpeg_tiles(TILED - TW - 1, TH))
    # A Deflate strip libtiff decodes for its RGBA reading (YCbCr samples) whose stream holds a
    # row more than the strip; its samples are noise, which Deflate stores as they are, so
    # libtiff's decoder would leave the strip's rows unwritten.
    noise = bytes((x * 2654435761 >> 13) % 256 for x in range(3 * W * H))
    ycbcr = [noise[3 * W * r:3 * W * min(r + RPS, H)] for r in range(0, H, RPS)]
    longer = [zlib.compress(s) for s in ycbcr]
    longer[1] = zlib.compress(ycbcr[1] + ycbcr[0][:3 * W])
    write("tiff_deflate_ycbcr_strip_longer.tif",
          base_tags(W, H, 3, 8, 6, 8, extra=[(530, SHORT, [1, 1])]), longer)


def make_sound():
    rows = gray_rows(W, H)
    strips = strips_of(rows)
    # Strips padded past their rows, the first by more than the others (libtiff takes such
    # counts for wrong and guesses its own); a last strip whose count runs past the end of the
    # file while its row lies within it.
    padded = [s + bytes(5 if i == 0 else 2) for i, s in enumerate(strips)]
    write("tiff_strips_padded.tif", base_tags(W, H, 1, 8, 1, 1), padded,
          counts=[len(p) for p in padded])
    write("tiff_last_strip_count_past_end.tif", base_tags(W, H, 1, 8, 1, 1), strips,
          counts=[len(s) for s in strips[:-1]] + [4000])
    # Min-is-white 1-bit, uncompressed and as a fax (Group 4).
    # Min-is-white: 0 is white.
    white = [pack_bits_row([0 if bilevel(x, y) == 255 else 1 for x in range(W)]) for y in range(H)]
    write("tiff_min_is_white_1bit.tif", base_tags(W, H, 1, 1, 0, 1), strips_of(white))
    subprocess.run(["tiffcp", "-c", "g4", "-r", str(H), "tiff_min_is_white_1bit.tif",
                    "tiff_min_is_white_g4.tif"], check=True)
    # Uncompressed tiles through libtiff's RGBA reading, none a multiple of 1024 bytes: palette,
    # bilevel, planar RGB with associated alpha; and gray with alpha, which is read directly.
    cmap = [palette_entry(i)[c] * 257 for c in range(3) for i in range(256)]
    write("tiff_palette_tiles.tif", base_tags(TILED, TILED, 1, 8, 3, 1, tile=True,
                                              extra=[(320, SHORT, cmap)]),
          tiles_of(lambda x, y: [(x + 2 * y) % 16], 1))
    bilevel_tiles = []
    for ty in range(0, TILED, TH):
        for tx in range(0, TILED, TW):
            bilevel_tiles.append(b"".join(
                pack_bits_row([1 if x < TILED and y < TILED and bilevel(x, y) == 255 else 0
                               for x in range(tx, tx + TW)]) for y in range(ty, ty + TH)))
    write("tiff_bilevel_tiles.tif", base_tags(TILED, TILED, 1, 1, 1, 1, tile=True), bilevel_tiles)
    write("tiff_gray_alpha_tiles.tif",
          base_tags(TILED, TILED, 2, 8, 1, 1, tile=True, extra=[(338, SHORT, [2])]),
          tiles_of(lambda x, y: [gray(x, y, 8), (29 * x + 41 * y) % 256], 2))
    # Tiles cut at the right edge whose samples libtiff's RGBA routines step over wrongly there
    # (16-bit gray with alpha, palette with alpha, and gray with alpha stored bottom up and
    # right to left, which is not read directly).
    write("tiff_gray16_alpha_tiles.tif",
          base_tags(TILED, TILED, 2, 16, 1, 1, tile=True, extra=[(338, SHORT, [2])]),
          tiles_of(lambda x, y: list(struct.pack("<HH", gray(x, y, 16), 1000 * x + y)), 4))
    write("tiff_palette_alpha_tiles.tif",
          base_tags(TILED, TILED, 2, 8, 3, 1, tile=True,
                    extra=[(320, SHORT, cmap), (338, SHORT, [2])]),
          tiles_of(lambda x, y: [(x + 2 * y) % 16, (29 * x + 41 * y) % 256], 2))
    write("tiff_gray_alpha_tiles_bottom_right.tif",
          base_tags(TILED, TILED, 2, 8, 1, 1, tile=True, extra=[(274, SHORT, [3]),
                                                                (338, SHORT, [2])]),
          tiles_of(lambda x, y: [gray(TILED - 1 - x, TILED - 1 - y, 8), 255], 2))
    write("tiff_rgba_planar_tiles.tif",
          base_tags(TILED, TILED, 4, 8, 2, 1, tile=True, planar=True, extra=[(338, SHORT, [1])]),
          tiles_of(lambda x, y: list(colour(x, y)) + [255], 4, planes=4))
    # Deflate read to the end of its streams: a last strip whose stream holds a whole strip of
    # rows; tiles; 16-bit big-endian samples with the horizontal predictor and a file of the
    # other bit order, both decoded by libtiff and checked after.
    deflated = [zlib.compress(s) for s in strips]
    deflated[-1] = zlib.compress(strips[-1] + bytes(2 * W))
    write("tiff_deflate_last_strip_whole.tif", base_tags(W, H, 1, 8, 1, 8), deflated)
    write("tiff_deflate_tiles.tif", base_tags(TILED, TILED, 1, 8, 1, 8, tile=True),
          [zlib.compress(t) for t in tiles_of(lambda x, y: [gray(x, y, 8)], 1)])
    rows16 = []
    for y in range(H):
        values = [gray(x, y, 16) for x in range(W)]
        diff = [(values[x] - (values[x - 1] if x else 0)) & 0xFFFF for x in range(W)]
        rows16.append(b"".join(struct.pack(">H", v) for v in diff))
    write("tiff_deflate_predictor_big_endian16.tif",
          base_tags(W, H, 1, 16, 1, 8, extra=[(317, SHORT, [2])]),
          [zlib.compress(s) for s in strips_of(rows16)], big_endian=True)
    write("tiff_deflate_fill_order_2.tif", base_tags(W, H, 1, 8, 1, 8, extra=[(266, SHORT, [2])]),
          [bits_reversed(zlib.compress(s)) for s in strips])
    # Min-is-white gray with an extra sample in separate planes, which libtiff's RGBA reading
    # does not turn round as it does contiguous samples: 8-bit with alpha in Deflate strips,
    # 8-bit with an unspecified sample in LZW tiles cut at the right edge, 16-bit with
    # associated alpha in uncompressed strips.
    miw = [bytes(255 - gray(x, y, 8) for x in range(W)) for y in range(H)]
    write("tiff_min_is_white_alpha_planar_strips.tif",
          base_tags(W, H, 2, 8, 0, 8, planar=True, extra=[(338, SHORT, [2])]),
          [zlib.compress(s) for s in strips_of(miw) + strips_of([bytes([255] * W)] * H)])
    write("tiff_min_is_white_extra_planar_tiles.tif",
          base_tags(TILED, TILED, 2, 8, 0, 8, tile=True, planar=True, extra=[(338, SHORT, [0])]),
          [zlib.compress(t) for t in tiles_of(
              lambda x, y: [255 - gray(x, y, 8), (29 * x + 41 * y) % 256], 2, planes=2)])
    miw16 = [b"".join(struct.pack("<H", 65535 - gray(x, y, 16)) for x in range(W))
             for y in range(H)]
    write("tiff_min_is_white16_alpha_planar_strips.tif",
          base_tags(W, H, 2, 16, 0, 1, planar=True, extra=[(338, SHORT, [1])]),
          strips_of(miw16) + strips_of([b"\xff" * 2 * W] * H))
    # JPEG tiles at the right and bottom edges stored cut to the picture (libtiff says they are
    # smaller than a tile, and fills in only the part past the picture).
    write("tiff_jpeg_tiles_cut_to_the_picture.tif",
          base_tags(TILED, TILED, 1, 8, 1, 7, tile=True), jpeg_tiles(TILED - TW, TILED - TH))
    # Deflate strips whose streams hold more than their rows, each read with its stream's
    # first bytes: a last strip holding a whole strip, as some writers give it (16-bit gray with
    # alpha, which libtiff's RGBA reading converts; 16-bit gray of the other bit order, read
    # directly), and strips of a picture whose width was lowered, each row of the stream a pixel
    # longer (16-bit gray with alpha, contiguous and in separate planes).
    def gray_alpha16(width, y):
        return b"".join(struct.pack("<HH", gray(x, y, 16), 1000 * x + y) for x in range(width))

    ga = [gray_alpha16(W, y) for y in range(H)]
    ga_strips = strips_of(ga)
    whole = [zlib.compress(s) for s in ga_strips[:-1]]
    whole.append(zlib.compress(ga_strips[-1] + ga[0] + ga[1]))
    write("tiff_gray16_alpha_deflate_last_strip_whole.tif",
          base_tags(W, H, 2, 16, 1, 8, extra=[(338, SHORT, [2])]), whole)
    wider = [gray_alpha16(W + 1, y) for y in range(H)]
    write("tiff_gray16_alpha_deflate_width_lowered.tif",
          base_tags(W, H, 2, 16, 1, 8, extra=[(338, SHORT, [2])]),
          [zlib.compress(s) for s in strips_of(wider)])
    write("tiff_gray16_alpha_planar_deflate_width_lowered.tif",
          base_tags(W, H, 2, 16, 1, 8, planar=True, extra=[(338, SHORT, [1])]),
          [zlib.compress(s) for plane in range(2) for s in strips_of(
              [b"".join(struct.pack("<H", gray(x, y, 16) if plane == 0 else 1000 * x + y)
                        for x in range(W + 1)) for y in range(H)])])
    g16 = [b"".join(struct.pack("<H", gray(x, y, 16)) for x in range(W)) for y in range(H)]
    g16_strips = strips_of(g16)
    write("tiff_deflate_fill_order_2_last_strip_whole.tif",
          base_tags(W, H, 1, 16, 1, 8, extra=[(266, SHORT, [2])]),
          [bits_reversed(zlib.compress(s)) for s in g16_strips[:-1]] +
          [bits_reversed(zlib.compress(g16_strips[-1] + g16[0] + g16[1]))])


def make_limits():
    """Headers whose sizes lie near the limits of 32-bit and 64-bit numbers, each refused. Those
    whose picture takes more bytes than these files have are padded by the test to the size the
    claim needs (a file must be able to hold what it claims): here only the header and a stream
    or two."""
    # One Group 4 tile of 16 blank rows: a vertical code of one bit per row, whatever the width.
    blank_g4 = b"\xff\xff"
    big_tile = 1 << 24

    def wide_tiles(name, width, tile_width, height=1):
        across = (width + tile_width - 1) // tile_width
        tags = base_tags(width, height, 1, 1, 0, 4, tile=True)
        tags[322], tags[323] = (LONG, [tile_width]), (LONG, [16])
        write(name, tags, [blank_g4], offsets=[8] * across, counts=[len(blank_g4)] * across)

    # Tiles 2^31 pixels narrower than a picture of one row, and a picture of two rows 2^32 -
    # 2^25 wide (as near 2^32 as libtiff counts tiles of 2^24): the skew from a tile's row to the
    # next in the picture does not fit libtiff's 32 bits (padded to 100 KB and 300 KB).
    wide_tiles("tiff_tiles_2e31_narrower_than_the_picture.tif", (1 << 31) + big_tile + 16, big_tile)
    wide_tiles("tiff_tiles_in_a_picture_near_2e32_wide.tif", (1 << 32) - (1 << 25), big_tile, 2)
    # A tile 2^28 wide in a picture 32 wide: 512 MiB decoded for 8 bytes of picture (wider rows
    # libtiff refuses to decode as fax).
    wide_tiles("tiff_tile_2e28_wide_in_a_small_picture.tif", 32, 1 << 28, 2)
    # A strip of 2 rows of 2^31 bytes, 2^32 bytes (0 in 32 bits), in a file of a few bytes.
    write("tiff_strip_rows_times_width_2e32_in_a_small_file.tif",
          base_tags(1 << 31, 2, 1, 8, 1, 8, rps=2), [zlib.compress(bytes(64))])
    # BigTIFF with a strip offset, a strip byte count, and the directory's offset past 2^63.
    rows = gray_rows(W, H)
    strips = strips_of(rows)
    at = positions(strips, 16)
    write("tiff_bigtiff_strip_offset_past_2e63.tif", base_tags(W, H, 1, 8, 1, 1), strips,
          bigtiff=True, offsets=[at[0], (1 << 63) + at[1]] + at[2:])
    deflated = [zlib.compress(s) for s in strips]
    write("tiff_bigtiff_strip_count_past_2e63.tif", base_tags(W, H, 1, 8, 1, 8), deflated,
          bigtiff=True, counts=[len(deflated[0]), (1 << 63) + 5] + [len(d) for d in deflated[2:]])
    out = bytearray(write("tiff_bigtiff_directory_past_2e63.tif", base_tags(W, H, 1, 8, 1, 1),
                          strips, bigtiff=True))
    out[8:16] = struct.pack("<Q", (1 << 63) + 16)
    with open("tiff_bigtiff_directory_past_2e63.tif", "wb") as f:
        f.write(out)


def make_shared():
    """Strips and tiles that share one Deflate stream of 2 MiB of zeros (some 2 KB): under one
    byte count, which is checked once and read (all black); under counts of their own, each
    a stream to be checked in full, which the work a file may call for refuses."""
    stream = zlib.compress(bytes(2 << 20), 9)
    n = 300

    def shared(name, tags, count, own_counts, reverse=False):
        data = bits_reversed(stream) if reverse else stream
        counts = [len(data) + (i if own_counts else 0) for i in range(count)]
        write(name, tags, [data], offsets=[8] * count, counts=counts)

    strip_tags = base_tags(64, n, 1, 8, 1, 8, rps=1)
    shared("tiff_deflate_strips_share_one_stream.tif", strip_tags, n, False)
    shared("tiff_deflate_strips_share_a_stream_under_counts_of_their_own.tif", strip_tags, n, True)
    # The other bit order, whose strips libtiff decodes and whose streams are checked after.
    fill2 = dict(strip_tags)
    fill2[266] = (SHORT, [2])
    shared("tiff_deflate_fill_order_2_strips_share_a_stream_under_counts_of_their_own.tif",
           fill2, n, True, reverse=True)
    tile_tags = base_tags(20 * TW, 15 * TH, 1, 8, 1, 8, tile=True)
    shared("tiff_deflate_tiles_share_one_stream.tif", tile_tags, 300, False)
    shared("tiff_deflate_tiles_share_a_stream_under_counts_of_their_own.tif", tile_tags, 300,
           True)


def make_fax_pages():
    """Blank pages in Group 4 fax, one bit a row (a vertical code): an A4 page at 600 dpi (35
    million pixels in 877 bytes), and claims such bytes cannot hold: ten times the rows, and
    rows far wider than any page."""
    a4_width, a4_height = 4960, 7016
    blank = b"\xff" * (a4_height // 8)
    for name, width, height in (("tiff_g4_blank_a4_page_600dpi.tif", a4_width, a4_height),
                                ("tiff_g4_more_rows_than_bits.tif", a4_width, 10 * a4_height),
                                ("tiff_g4_rows_wider_than_a_page.tif", 1 << 20, a4_height)):
        write(name, base_tags(width, height, 1, 1, 0, 4, rps=height), [blank])


def make_budget():
    """Files of what a read takes and of the tags libtiff fills in without a word: very thin
    pictures in tiles far larger than they are (every tile's stream the same one, its first row
    the picture's), one uncompressed strip without RowsPerStrip, gray with unassociated alpha
    in separate planes, 1-bit pictures unpacked without a raster (a blank A3 page at 600 dpi,
    one stored from the bottom up), and the refused: pages of a kilobyte whose pixels cost
    gigabytes, a palette picture without its ColorMap, four and two samples without a
    Photometric tag."""
    # 9000 x 1 in tiles of 2048 x 2048: five tiles of 4 MiB for 9000 bytes of picture.
    side, width = 2048, 9000
    row = bytes(gray(x, 0, 8) for x in range(side))  # 3x mod 256: the same in every tile
    stream = zlib.compress(row + bytes(side * side - side), 9)
    across = (width + side - 1) // side
    cmap = [palette_entry(i)[c] * 257 for c in range(3) for i in range(256)]
    for name, photometric, extra in (("tiff_thin_gray8_in_large_tiles.tif", 1, []),
                                     ("tiff_thin_palette_in_large_tiles.tif", 3,
                                      [(320, SHORT, cmap)])):
        tags = base_tags(width, 1, 1, 8, photometric, 8, tile=True, extra=extra)
        tags[322], tags[323] = (LONG, [side]), (LONG, [side])
        write(name, tags, [stream], offsets=[8] * across, counts=[len(stream)] * across)
    # 100 x 90 gray in one uncompressed strip of 9000 bytes, which libtiff gives out as strips
    # of some 8 KB.
    tags = base_tags(100, 90, 1, 8, 1, 1)
    del tags[278]
    write("tiff_one_strip_without_rows_per_strip.tif", tags, [b"".join(gray_rows(100, 90))])
    # Gray with unassociated alpha (ExtraSamples 2) in separate planes: 8-bit strips, which
    # libtiff's own reading converts, 8-bit tiles cut at the edges, which ours hands over, and
    # 16-bit strips.
    unassociated = [(338, SHORT, [2])]
    gray_plane = b"".join(gray_rows(W, H))
    alpha_plane = bytes(alpha(x, y) for y in range(H) for x in range(W))
    write("tiff_gray_unassociated_alpha_planar_strips.tif",
          base_tags(W, H, 2, 8, 1, 1, planar=True, extra=unassociated),
          strips_of([gray_plane[y * W:(y + 1) * W] for y in range(H)]) +
          strips_of([alpha_plane[y * W:(y + 1) * W] for y in range(H)]))
    write("tiff_gray_unassociated_alpha_planar_tiles.tif",
          base_tags(TILED, TILED, 2, 8, 1, 1, tile=True, planar=True, extra=unassociated),
          tiles_of(lambda x, y: [gray(x, y, 8), alpha(x, y)], 2, planes=2))
    g16 = [b"".join(struct.pack("<H", gray(x, y, 16)) for x in range(W)) for y in range(H)]
    a16 = [b"".join(struct.pack("<H", alpha(x, y, 16)) for x in range(W)) for y in range(H)]
    write("tiff_gray16_unassociated_alpha_planar_strips.tif",
          base_tags(W, H, 2, 16, 1, 1, planar=True, extra=unassociated),
          strips_of(g16) + strips_of(a16))
    # 1-bit min-is-black stored from the bottom up (Orientation 4), flipped as libtiff's RGBA
    # reading flips it.
    bottom_up = [pack_bits_row([1 if bilevel(x, H - 1 - y) else 0 for x in range(W)])
                 for y in range(H)]
    write("tiff_bilevel_bottom_left.tif",
          base_tags(W, H, 1, 1, 1, 1, extra=[(274, SHORT, [4])]), strips_of(bottom_up))
    # A blank A3 page at 600 dpi in Group 4 (70 million pixels), one vertical code a row.
    a3_width, a3_height = 7016, 9921
    write("tiff_g4_blank_a3_page_600dpi.tif",
          base_tags(a3_width, a3_height, 1, 1, 0, 4, rps=a3_height),
          [b"\xff" * ((a3_height + 7) // 8)])
    # Blank rows of 32768 pixels in a kilobyte of Group 4 (268 million pixels), and a 1-bit
    # palette picture of 8192 x 4096 in one Deflate strip of 4 KB: gigabytes to read.
    write("tiff_g4_blank_rows_of_a_kilobyte_costing_gigabytes.tif",
          base_tags(32768, 8192, 1, 1, 0, 4, rps=8192), [b"\xff" * 1024])
    write("tiff_palette_1bit_deflate_costing_gigabytes.tif",
          base_tags(8192, 4096, 1, 1, 3, 8, rps=4096, extra=[(320, SHORT, cmap[:2] + cmap[256:258] + cmap[512:514])]),
          [zlib.compress(bytes(8192 // 8 * 4096), 9)])
    # Tags libtiff fills in: a palette without its ColorMap (made gray), four and two samples
    # without a Photometric tag (read as gray from the first sample).
    rows = gray_rows(W, H)
    write("tiff_palette_without_colormap.tif", base_tags(W, H, 1, 8, 3, 1), strips_of(rows))
    # Old-style LZW (codes from the least significant bit): a Clear, a byte, then a code the
    # table does not hold yet, which libtiff's decoder reports as "data probably corrupted".
    codes, bits = [256, 65, 300, 257], 0
    for i, code in enumerate(codes):
        bits |= code << (9 * i)
    old_style = bits.to_bytes((9 * len(codes) + 7) // 8, "little")
    write("tiff_lzw_old_style_code_past_the_table.tif", base_tags(W, H, 1, 8, 1, 5, rps=H),
          [old_style])
    for name, samples in (("tiff_four_samples_without_photometric.tif", 4),
                          ("tiff_two_samples_without_photometric.tif", 2)):
        tags = base_tags(W, H, samples, 8, 1, 1)
        del tags[262]
        write(name, tags, strips_of([r * samples for r in rows]))


def arithmetic_jpeg(pnm, *extra):
    return subprocess.run(["cjpeg", "-arithmetic", *extra], input=pnm, capture_output=True,
                          check=True).stdout


def cut_scan(jpeg):
    """The JPEG stream with its scan's data cut to a third and its end marker put back: a
    stream broken off."""
    sos = jpeg.find(b"\xff\xda")
    start = sos + 2 + int.from_bytes(jpeg[sos + 2:sos + 4], "big")
    return jpeg[:start + (len(jpeg) - 2 - start) // 3] + b"\xff\xd9"


def make_arithmetic_jpeg():
    """JPEG strips and tiles in arithmetic coding (cjpeg -arithmetic): one whose data ends early
    on purpose (the zero bytes its lower part, all black, would end with are dropped), read as it
    is, and ones whose scan is cut to a third, which libjpeg's decoder fills with zeros without
    a word: gray in a strip, YCbCr in a strip, gray in tiles. Busy pictures of 64 x 64 (two
    such tiles side by side), their gray x * y plus a pattern, in blocks of 8 x 8 for the
    picture that ends early: each block one value, which quality 100 keeps."""
    def busy(width, height, x0=0, y0=0):
        return bytes((x * y + (x * 7919 + y * 104729) % 60) & 255
                     for y in range(y0, y0 + height) for x in range(x0, x0 + width))

    flat = bytes((x // 8 * 40 + y // 8 * 20) % 256 if y < 32 else 0
                 for y in range(64) for x in range(64))
    early = arithmetic_jpeg(b"P5\n64 64\n255\n" + flat, "-quality", "100", "-grayscale")
    write("tiff_jpeg_arithmetic_strip_ends_early_on_purpose.tif",
          base_tags(64, 64, 1, 8, 1, 7, rps=64), [early])
    gray_jpeg = arithmetic_jpeg(b"P5\n64 64\n255\n" + busy(64, 64), "-grayscale")
    write("tiff_jpeg_arithmetic_strip_cut_short.tif", base_tags(64, 64, 1, 8, 1, 7, rps=64),
          [cut_scan(gray_jpeg)])
    rgb = bytes(v for g in busy(64, 64) for v in (g, 255 - g, g // 2))
    colour_jpeg = arithmetic_jpeg(b"P6\n64 64\n255\n" + rgb)
    write("tiff_jpeg_arithmetic_ycbcr_strip_cut_short.tif",
          base_tags(64, 64, 3, 8, 6, 7, rps=64, extra=[(530, SHORT, [2, 2])]),
          [cut_scan(colour_jpeg)])
    tiles = [arithmetic_jpeg(b"P5\n64 64\n255\n" + busy(64, 64, tx, 0), "-grayscale")
             for tx in (0, 64)]
    tiles[1] = cut_scan(tiles[1])
    tags = base_tags(128, 64, 1, 8, 1, 7, tile=True)
    tags[322], tags[323] = (LONG, [64]), (LONG, [64])
    write("tiff_jpeg_arithmetic_tiles_cut_short.tif", tags, tiles)


def make_ycbcr_damaged():
    """YCbCr samples in Deflate tiles, which libtiff's own RGBA reading converts (the tiles are
    not handed over one by one), one damaged in a byte that still gives the tile's bytes."""
    tiles = [zlib.compress(t) for t in tiles_of(lambda x, y: colour(x, y), 3)]
    tiles[1] = damaged_deflate(tiles[1], TW * TH * 3)
    write("tiff_deflate_ycbcr_tiles_damaged.tif",
          base_tags(TILED, TILED, 3, 8, 6, 8, tile=True, extra=[(530, SHORT, [1, 1])]), tiles)


if __name__ == "__main__":
    os.chdir(os.path.dirname(os.path.abspath(__file__)))
    make_damaged()
    make_sound()
    make_limits()
    make_shared()
    make_fax_pages()
    make_ycbcr_damaged()
    make_budget()
    make_arithmetic_jpeg()
