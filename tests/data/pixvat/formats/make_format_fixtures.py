#!/usr/bin/env python3
"""Writes the PNG, GIF, TIFF and JPEG fixtures of pixvat's format tests into this folder.

PNG, GIF and TIFF files are built byte by byte here (zlib for PNG data, an LZW coder of this
script's own for GIF, uncompressed TIFF), independently of the libraries pixvat uses; the JPEG
files and the LZW TIFF come from ImageMagick and libtiff-tools. Every good fixture follows a
rule that the tests restate independently:
  size 13 x 9 (PNG), 7 x 5 (GIF, TIFF) unless the name says otherwise
  gray of depth d:  g(x, y) = (3x + 5y) mod 2^d;  16-bit: (4099x + 7919y + 1000) mod 65536
  colour:           (19x + 7y, 5x + 23y, 3xy + 11) mod 256; 16-bit: each * 257 + x
  alpha:            a(x, y) = (29x + 41y) mod 256; 16-bit: a * 257 + y
  palette:          index (x + 2y) mod n; entry i = (37i, 91i, 53i) mod 256
Run it again after changing a rule; the files are small and committed. The two
png_written_*.pgm pictures (short runs of random grays, 8 and 16 bits) are not made here: they
are kept as they are, pictures on which the PNG writer's size is held to a known figure.
"""
import os
import struct
import subprocess
import zlib

PW, PH = 13, 9
W, H = 7, 5


def gray(x, y, depth):
    if depth == 16:
        return (4099 * x + 7919 * y + 1000) % 65536
    return (3 * x + 5 * y) % (1 << depth)


def colour(x, y):
    return ((19 * x + 7 * y) % 256, (5 * x + 23 * y) % 256, (3 * x * y + 11) % 256)


def colour16(x, y):
    return tuple(c * 257 + x for c in colour(x, y))


def alpha(x, y, depth=8):
    a = (29 * x + 41 * y) % 256
    return a * 257 + y if depth == 16 else a


def palette_entry(i):
    return ((37 * i) % 256, (91 * i) % 256, (53 * i) % 256)


# ---------------------------------------------------------------------------------------------
# PNG

def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]


def pack_row(samples, depth):
    """Samples of one row (already flattened over channels) packed at the bit depth."""
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out, acc, bits = bytearray(), 0, 0
    for s in samples:
        acc = acc << depth | s
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def png(name, colour_type, depth, pixel, *, interlaced=False, plte=None, trns=None,
        width=PW, height=PH):
    """pixel(x, y) gives the tuple of samples of one pixel."""
    def rows(xs, ys):
        data = b""
        for y in ys:
            samples = [s for x in xs for s in pixel(x, y)]
            data += b"\0" + pack_row(samples, depth)
        return data

    if interlaced:
        raw = b""
        for x0, y0, dx, dy in ADAM7:
            xs, ys = range(x0, width, dx), range(y0, height, dy)
            if len(xs) and len(ys):
                raw += rows(xs, ys)
    else:
        raw = rows(range(width), range(height))
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, int(interlaced))
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
    if plte:
        data += chunk(b"PLTE", b"".join(bytes(c) for c in plte))
    if trns is not None:
        data += chunk(b"tRNS", trns)
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(name, "wb") as f:
        f.write(data)
    return data


def png_cases():
    cases = []
    for d in (1, 2, 4, 8, 16):
        cases.append((f"png_gray{d}", 0, d, lambda x, y, d=d: (gray(x, y, d),), {}))
    cases.append(("png_rgb8", 2, 8, lambda x, y: colour(x, y), {}))
    cases.append(("png_rgb16", 2, 16, lambda x, y: colour16(x, y), {}))
    for d in (1, 2, 4, 8):
        n = 1 << d if d < 8 else 200
        cases.append((f"png_palette{d}", 3, d, lambda x, y, n=n: ((x + 2 * y) % n,),
                      {"plte": [palette_entry(i) for i in range(n)]}))
    cases.append(("png_palette_gray", 3, 4, lambda x, y: ((x + 2 * y) % 16,),
                  {"plte": [(17 * i,) * 3 for i in range(16)]}))
    cases.append(("png_palette_trns", 3, 4, lambda x, y: ((x + 2 * y) % 16,),
                  {"plte": [palette_entry(i) for i in range(16)],
                   "trns": bytes((67 * i) % 256 for i in range(10))}))
    cases.append(("png_gray_alpha8", 4, 8, lambda x, y: (gray(x, y, 8), alpha(x, y)), {}))
    cases.append(("png_gray_alpha16", 4, 16,
                  lambda x, y: (gray(x, y, 16), alpha(x, y, 16)), {}))
    cases.append(("png_rgba8", 6, 8, lambda x, y: colour(x, y) + (alpha(x, y),), {}))
    cases.append(("png_rgba16", 6, 16, lambda x, y: colour16(x, y) + (alpha(x, y, 16),), {}))
    # A transparent gray value (5) and a transparent colour (that of pixel (1, 1)).
    cases.append(("png_gray_trns", 0, 4, lambda x, y: (gray(x, y, 4),),
                  {"trns": struct.pack(">H", 5)}))
    cases.append(("png_rgb_trns", 2, 8, lambda x, y: colour(x, y),
                  {"trns": struct.pack(">HHH", *colour(1, 1))}))
    return cases


def make_png():
    for name, ctype, depth, pixel, extra in png_cases():
        png(name + ".png", ctype, depth, pixel, **extra)
        png(name + "_interlaced.png", ctype, depth, pixel, interlaced=True, **extra)
    good = open("png_rgb8.png", "rb").read()
    idat = good.index(b"IDAT")
    open("png_truncated_idat.png", "wb").write(good[: idat + 20])
    bad = bytearray(good)
    bad[idat + 10] ^= 0x55
    open("png_crc_error.png", "wb").write(bad)
    # A header claiming 30000 x 30000 pixels in front of a few bytes of data.
    png("png_size_past_data.png", 0, 8, lambda x, y: (0,), width=3, height=2)
    data = bytearray(open("png_size_past_data.png", "rb").read())
    ihdr = struct.pack(">IIBBBBB", 30000, 30000, 8, 0, 0, 0, 0)
    data[8:33] = chunk(b"IHDR", ihdr)
    open("png_size_past_data.png", "wb").write(data)
    open("not_png.png", "wb").write(b"This is a text file, not a PNG image.\n")


# ---------------------------------------------------------------------------------------------
# GIF

def lzw(indices, min_size):
    """Sub-blocks of LZW data: a plain dictionary coder, clearing when the table is full."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    out, acc, bits = bytearray(), 0, 0
    size = min_size + 1

    def emit(code):
        nonlocal acc, bits
        acc |= code << bits
        bits += size
        while bits >= 8:
            out.append(acc & 255)
            acc >>= 8
            bits -= 8

    def reset():
        return {bytes([i]): i for i in range(clear)}, end + 1

    table, next_code = reset()
    emit(clear)
    w = bytes([indices[0]])
    for k in indices[1:]:
        wk = w + bytes([k])
        if wk in table:
            w = wk
            continue
        emit(table[w])
        # The decoder widens its codes once its table (one entry behind ours) fills the size.
        if next_code >= (1 << size) and size < 12:
            size += 1
        if next_code < 4096:
            table[wk] = next_code
            next_code += 1
        else:
            emit(clear)
            size = min_size + 1
            table, next_code = reset()
        w = bytes([k])
    emit(table[w])
    if next_code >= (1 << size) and size < 12:
        size += 1
    emit(end)
    if bits:
        out.append(acc & 255)
    blocks = b"".join(bytes([len(out[i:i + 255])]) + out[i:i + 255]
                      for i in range(0, len(out), 255))
    return blocks + b"\0"


def gif(name, width, height, indices, *, table=None, local=None, interlaced=False,
        version=b"GIF87a", before_image=b"", min_size=8, screen=None, data=None):
    sw, sh = screen or (width, height)
    flags = 0
    if table:
        flags = 0xF0 | (len(table).bit_length() - 2)
    out = version + struct.pack("<HHBBB", sw, sh, flags, 0, 0)
    if table:
        out += b"".join(bytes(c) for c in table)
    out += before_image
    image_flags = 0x40 if interlaced else 0
    if local:
        image_flags |= 0x80 | (len(local).bit_length() - 2)
    out += b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, image_flags)
    if local:
        out += b"".join(bytes(c) for c in local)
    out += bytes([min_size]) + (data if data is not None else lzw(indices, min_size)) + b"\x3B"
    with open(name, "wb") as f:
        f.write(out)
    return out


def interlace_order(height):
    rows = []
    for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)):
        rows += range(start, height, step)
    return rows


def make_gif():
    gray_table = [(i, i, i) for i in range(256)]
    colour_table = [palette_entry(i) for i in range(256)]
    indices = [(x + 2 * y) % 256 for y in range(H) for x in range(W)]
    gif("gif_gray.gif", W, H, indices, table=gray_table)
    gif("gif_colour.gif", W, H, indices, table=colour_table)
    # The same colours as a local table of 16 entries after a GIF89a graphic control and a
    # comment extension.
    small = [(x + 2 * y) % 16 for y in range(H) for x in range(W)]
    extensions = (b"\x21\xF9\x04\x01\x0A\x00\x03\x00" + b"\x21\xFE\x05hello\x00")
    gif("gif89a_extensions.gif", W, H, small, local=colour_table[:16], version=b"GIF89a",
        before_image=extensions, min_size=4)
    # Interlaced, height 4: rows stored in the order 0, 2, 1, 3.
    rows = interlace_order(4)
    stored = [(x + 2 * y) % 256 for y in rows for x in range(3)]
    gif("gif_interlaced_h4.gif", 3, 4, stored, table=colour_table, interlaced=True)
    gif("gif_no_table.gif", 2, 2, [1, 2, 3, 4])
    # A 64 x 80 image of 256 colours whose data fills the 4096-entry table and clears it.
    big = [(x * 7 + y * 13 + (x * y) % 11) % 256 for y in range(80) for x in range(64)]
    gif("gif_table_reset.gif", 64, 80, big, table=colour_table)
    # Data that ends (with the end code) after the first row: the rest keeps index 0, here a
    # colour other than black.
    first = [(200, 100, 50)] + colour_table[1:]
    gif("gif_data_ends_after_a_row.gif", W, H, indices[:W], table=first)

    # Bad files, named after their fault.
    good = open("gif_colour.gif", "rb").read()
    open("gif_truncated_data.gif", "wb").write(good[: len(good) - 12])
    gif("gif_outside_screen.gif", W, H, indices, table=gray_table, screen=(W - 1, H))
    # Codes 256 (clear) then 300, which is past the table's next free code, at 9 bits each.
    gif("gif_code_past_table.gif", W, H, None, table=gray_table,
        data=bytes([3, 0x00, 0x59, 0x02]) + b"\0")
    gif("gif_code_size_12.gif", W, H, indices, table=gray_table, min_size=12, data=b"\0")
    open("gif_no_image.gif", "wb").write(good[:13 + 768] + b"\x3B")


# ---------------------------------------------------------------------------------------------
# TIFF (little-endian, uncompressed)

SHORT, LONG, RATIONAL = 3, 4, 5


def lzw_single_bytes(data):
    """TIFF LZW naming single bytes only: Clear, then 9-bit codes, a Clear after every 253 (the
    decoder's table then ends at entry 510, below the wider codes), EOI."""
    codes = [256]
    for i, b in enumerate(data):
        if i and i % 253 == 0:
            codes.append(256)
        codes.append(b)
    codes.append(257)
    bits = "".join(format(c, "09b") for c in codes)
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def tiff(name, width, height, samples, bits, planes, *, photometric, sample_format=None,
         depth=None, tile=None, planar=False, rows_per_strip=None, extra_tags=(), lzw=False):
    """planes: list of byte strings (one, or one per sample when planar), each holding the
    image's rows; tile=(tw, tl, td) stores it in tiles instead of strips; lzw codes strips as
    single bytes."""
    tags = {256: (LONG, [width]), 257: (LONG, [height]), 258: (SHORT, [bits] * samples),
            259: (SHORT, [5 if lzw else 1]), 262: (SHORT, [photometric]), 277: (SHORT, [samples]),
            284: (SHORT, [2 if planar else 1])}
    if sample_format:
        tags[339] = (SHORT, [sample_format] * samples)
    if depth:
        tags[32997] = (LONG, [depth])
    for tag, kind, values in extra_tags:
        tags[tag] = (kind, values)
    sample_bytes = bits // 8
    voxel_bytes = sample_bytes * (1 if planar else samples)
    blocks = []
    if tile:
        tw, tl, td = tile
        d = depth or 1
        for plane in planes:
            for z in range(0, d, td):
                for y in range(0, height, tl):
                    for x in range(0, width, tw):
                        block = bytearray(tw * tl * td * voxel_bytes)
                        for k in range(td):
                            for j in range(tl):
                                if z + k >= d or y + j >= height:
                                    continue
                                n = min(tw, width - x) * voxel_bytes
                                src = (((z + k) * height + y + j) * width + x) * voxel_bytes
                                dst = (k * tl + j) * tw * voxel_bytes
                                block[dst:dst + n] = plane[src:src + n]
                        blocks.append(bytes(block))
        tags[322], tags[323] = (LONG, [tw]), (LONG, [tl])
        if depth:
            tags[32998] = (LONG, [td])
    else:
        rps = rows_per_strip or height
        row = (width * bits * (1 if planar else samples) + 7) // 8
        for plane in planes:
            for y in range(0, height, rps):
                strip = plane[y * row:min(height, y + rps) * row]
                blocks.append(lzw_single_bytes(strip) if lzw else strip)
        tags[278] = (LONG, [rps])
    offset_tag, count_tag = (324, 325) if tile else (273, 279)
    data = b"".join(blocks)
    offsets, at = [], 8
    for b in blocks:
        offsets.append(at)
        at += len(b)
    tags[offset_tag] = (LONG, offsets)
    tags[count_tag] = (LONG, [len(b) for b in blocks])
    ifd_at = 8 + len(data) + (len(data) & 1)
    entries, extra = b"", b""
    extra_at = ifd_at + 2 + 12 * len(tags) + 4
    for tag in sorted(tags):
        kind, values = tags[tag]
        fmt = {SHORT: "H", LONG: "I", RATIONAL: "II"}[kind]
        payload = b"".join(struct.pack("<" + fmt, *(v if isinstance(v, tuple) else (v,)))
                           for v in values)
        if len(payload) <= 4:
            entries += struct.pack("<HHI", tag, kind, len(values)) + payload.ljust(4, b"\0")
        else:
            entries += struct.pack("<HHII", tag, kind, len(values), extra_at + len(extra))
            extra += payload
    out = b"II*\0" + struct.pack("<I", ifd_at) + data + b"\0" * (len(data) & 1)
    out += struct.pack("<H", len(tags)) + entries + b"\0\0\0\0" + extra
    with open(name, "wb") as f:
        f.write(out)
    return out


def pack(fmt, values):
    return b"".join(struct.pack("<" + fmt, v) for v in values)


def tag_entry(data, tag):
    """Where the entry of the tag lies in the first directory of a little-endian TIFF."""
    ifd = struct.unpack_from("<I", data, 4)[0]
    for i in range(struct.unpack_from("<H", data, ifd)[0]):
        at = ifd + 2 + 12 * i
        if struct.unpack_from("<H", data, at)[0] == tag:
            return at
    raise KeyError(tag)


def set_long(data, tag, index, value):
    """Sets value index of a LONG tag, stored in its entry or where the entry points."""
    at = tag_entry(data, tag)
    where = at + 8 if struct.unpack_from("<I", data, at + 4)[0] == 1 else \
        struct.unpack_from("<I", data, at + 8)[0]
    struct.pack_into("<I", data, where + 4 * index, value)


def make_tiff():
    xy = [(x, y) for y in range(H) for x in range(W)]
    tiff("tiff_gray8.tif", W, H, 1, 8, [bytes(gray(x, y, 8) for x, y in xy)], photometric=1,
         rows_per_strip=2)
    tiff("tiff_min_is_white.tif", W, H, 1, 8, [bytes(gray(x, y, 8) for x, y in xy)],
         photometric=0)
    g16 = [gray(x, y, 16) for x, y in xy]
    tiff("tiff_gray16_unsigned.tif", W, H, 1, 16, [pack("H", g16)], photometric=1)
    tiff("tiff_gray16_signed.tif", W, H, 1, 16, [pack("h", [v - 32768 for v in g16])],
         photometric=1, sample_format=2)
    tiff("tiff_float.tif", W, H, 1, 32, [pack("f", [x * 0.5 - y * 1.25 for x, y in xy])],
         photometric=1, sample_format=3)
    tiff("tiff_int32_no_format.tif", W, H, 1, 32, [pack("i", [x * 100000 - y for x, y in xy])],
         photometric=1)
    tiff("tiff_double.tif", W, H, 1, 64, [pack("d", [x / 3 + y for x, y in xy])],
         photometric=1, sample_format=3)
    tiff("tiff_rgb8.tif", W, H, 3, 8, [bytes(c for x, y in xy for c in colour(x, y))],
         photometric=2)
    tiff("tiff_rgb16_planar.tif", W, H, 3, 16,
         [pack("H", [colour16(x, y)[c] for x, y in xy]) for c in range(3)], photometric=2,
         planar=True, rows_per_strip=3)
    tiff("tiff_rgb_float.tif", W, H, 3, 32,
         [pack("f", [c / 4 for x, y in xy for c in colour(x, y)])], photometric=2,
         sample_format=3)
    # 20 x 20 in tiles of 16 x 16: the right and bottom tiles are clipped.
    tiff("tiff_tiled_20x20.tif", 20, 20, 1, 8,
         [bytes((3 * x + 5 * y) % 256 for y in range(20) for x in range(20))], photometric=1,
         tile=(16, 16, 1))
    # A 30 x 20 x 5 float volume in tiles of 16 x 16 x 1 slice.
    vol = [x + 100 * y + 10000 * z + 0.25 for z in range(5) for y in range(20) for x in range(30)]
    tiff("tiff_float_volume.tif", 30, 20, 1, 32, [pack("f", vol)], photometric=1,
         sample_format=3, depth=5, tile=(16, 16, 1))
    # Through libtiff's RGBA reading: a palette and a 4-bit gray file.
    cmap = [palette_entry(i)[c] * 257 for c in range(3) for i in range(16)]
    indices4 = [b"".join(pack_row([(x + 2 * y) % 16 for x in range(W)], 4) for y in range(H))]
    tiff("tiff_palette4.tif", W, H, 1, 4, indices4, photometric=3,
         extra_tags=[(320, SHORT, cmap)])
    tiff("tiff_gray4.tif", W, H, 1, 4,
         [b"".join(pack_row([gray(x, y, 4) for x in range(W)], 4) for y in range(H))],
         photometric=1)

    # Bad files, named after their fault.
    good = open("tiff_rgb8.tif", "rb").read()
    # The strip's offset points so close to the end that its bytes run past it.
    bad = bytearray(good)
    set_long(bad, 273, 0, len(bad) - 10)
    open("tiff_strip_past_end.tif", "wb").write(bad)
    # Tiles two slices deep, which libtiff cannot deliver whole.
    tiff("tiff_tile_depth_2.tif", 30, 20, 1, 32, [pack("f", vol)], photometric=1,
         sample_format=3, depth=5, tile=(16, 16, 2))
    open("tiff_truncated_header.tif", "wb").write(good[:6])
    tiff("tiff_zero_width.tif", 0, H, 1, 8, [b""], photometric=1)
    subprocess.run(["tiffcp", "-c", "lzw", "tiff_rgb8.tif", "tiff_rgb8_lzw.tif"], check=True)
    # The LZW strip's byte count cut to half: the code stream ends before the image does.
    bad = bytearray(open("tiff_rgb8_lzw.tif", "rb").read())
    at = tag_entry(bad, 279)
    fmt = "<H" if struct.unpack_from("<H", bad, at + 2)[0] == SHORT else "<I"
    struct.pack_into(fmt, bad, at + 8, struct.unpack_from(fmt, bad, at + 8)[0] // 2)
    open("tiff_lzw_strip_cut.tif", "wb").write(bad)
    # LZW strips of single bytes, a Clear inside each; then the first strip's stream cut in
    # the middle of a code.
    g = [bytes(gray(x, y, 8) for y in range(20) for x in range(40))]
    good = tiff("tiff_gray8_lzw_single_bytes.tif", 40, 20, 1, 8, g, photometric=1,
                rows_per_strip=7, lzw=True)
    bad = bytearray(good)
    counts = struct.unpack_from("<I", bad, tag_entry(bad, 279) + 8)[0]
    struct.pack_into("<I", bad, counts, struct.unpack_from("<I", bad, counts)[0] - 3)
    open("tiff_lzw_cut_mid_code.tif", "wb").write(bad)

    # Uncompressed strips that do not hold their rows, refused at the first row of the strip.
    # Of 8-bit gray in strips of 2 rows (14, 14 and 7 bytes), the last strip a byte short, of no
    # bytes, running past the end of the file, or missing from the counts or the offsets (libtiff
    # puts it at offset 0, the header); the first two strips stay as they are: libtiff guesses
    # all counts anew where those two differ. RowsPerStrip 1 over one strip of all rows. Of the planar file in strips of 3 rows, the green plane's
    # second strip short. A palette file's last strip short (read through libtiff's RGBA
    # interface).
    good = open("tiff_gray8.tif", "rb").read()
    for name, value in (("short", 6), ("count_zero", 0), ("count_huge", 0xFFFFFFFF)):
        bad = bytearray(good)
        set_long(bad, 279, 2, value)
        open(f"tiff_strip_{name}.tif", "wb").write(bad)
    for tag, name in ((279, "count"), (273, "offset")):
        bad = bytearray(good)
        struct.pack_into("<I", bad, tag_entry(bad, tag) + 4, 2)
        open(f"tiff_strip_{name}_missing.tif", "wb").write(bad)
    bad = bytearray(open("tiff_min_is_white.tif", "rb").read())
    set_long(bad, 278, 0, 1)
    open("tiff_rows_per_strip_1_one_strip.tif", "wb").write(bad)
    bad = bytearray(open("tiff_rgb16_planar.tif", "rb").read())
    set_long(bad, 279, 3, 27)
    open("tiff_planar_strip_short.tif", "wb").write(bad)
    bad = bytearray(tiff("tiff_palette_strip_short.tif", W, H, 1, 4, indices4, photometric=3,
                         extra_tags=[(320, SHORT, cmap)], rows_per_strip=2))
    set_long(bad, 279, 2, 3)
    open("tiff_palette_strip_short.tif", "wb").write(bad)


# ---------------------------------------------------------------------------------------------
# JPEG (ImageMagick; cjpeg for arithmetic coding)

def cut_scan(data, fraction):
    """The file with its first scan's data cut to the fraction and the end marker put back."""
    sos = data.find(b"\xff\xda")
    start = sos + 2 + int.from_bytes(data[sos + 2:sos + 4], "big")
    end = start + int((len(data) - 2 - start) * fraction)
    if data[end - 1] == 0xFF:
        end -= 1
    return data[:end] + b"\xff\xd9"


def make_jpeg():
    ppm = b"P6\n16 12\n255\n" + bytes(c for y in range(12) for x in range(16)
                                       for c in colour(x, y))
    open("jpeg_source.ppm", "wb").write(ppm)
    run = ["convert", "jpeg_source.ppm"]
    subprocess.run(run + ["-quality", "90", "jpeg_colour.jpg"], check=True)
    subprocess.run(run + ["-colorspace", "gray", "-quality", "90", "jpeg_gray.jpg"], check=True)
    subprocess.run(run + ["-interlace", "JPEG", "jpeg_progressive.jpg"], check=True)
    subprocess.run(run + ["-colorspace", "CMYK", "jpeg_cmyk.jpg"], check=True)
    os.remove("jpeg_source.ppm")
    good = open("jpeg_colour.jpg", "rb").read()
    open("jpeg_truncated.jpg", "wb").write(good[: len(good) * 2 // 3])
    open("not_jpeg.jpg", "wb").write(b"This is a text file, not a JPEG image.\n")
    # A header that claims 60000 x 60000 pixels over the data of a 16 x 12 image.
    sof = good.find(b"\xff\xc0")
    huge = bytearray(good)
    huge[sof + 5:sof + 9] = (60000).to_bytes(2, "big") * 2
    open("jpeg_size_past_data.jpg", "wb").write(bytes(huge))
    # A noisy 64 x 64 gray picture in Huffman and in arithmetic coding, each cut to a third of
    # its scan, the end marker put back (a broken download).
    noise = bytes((x * y + (x * 7919 + y * 104729) % 61) % 256 for y in range(64) for x in range(64))
    open("jpeg_source.pgm", "wb").write(b"P5\n64 64\n255\n" + noise)
    for coding, options in (("huffman", []), ("arithmetic", ["-arithmetic"])):
        coded = subprocess.run(["cjpeg", "-quality", "90"] + options + ["jpeg_source.pgm"],
                               check=True, capture_output=True).stdout
        open("jpeg_%s_cut_a_third.jpg" % coding, "wb").write(cut_scan(coded, 1 / 3))
    os.remove("jpeg_source.pgm")


if __name__ == "__main__":
    os.chdir(os.path.dirname(os.path.abspath(__file__)))
    make_png()
    make_gif()
    make_tiff()
    make_jpeg()
