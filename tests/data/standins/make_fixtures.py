#!/usr/bin/env python3
"""Makes the stand-in fixtures: stadium archives (ustar, written by Python's tarfile), static
texture archives (FSH directory with PNG entries), stand-in .o files and their damaged copies.
Run from this folder: python3 make_fixtures.py
The two drovik-*.big archives are not made here: they are kept byte for byte as they were
reported (a member named as the archive itself; a second member that a folder blocks)."""
import io, os, struct, tarfile, zlib

HERE = os.path.dirname(os.path.abspath(__file__))
MODEL = os.path.join(HERE, "..", "pitchwright", "model", "merge_tags.oif")


def png(width, height, rgb):
    """A complete RGB PNG of one colour."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def fsh(entries):
    """SHPI, total size, count, GIMX, 8-byte entries; then per entry L, w, h, 8 zeros, PNG."""
    head = 16 + 8 * len(entries)
    body, directory = b"", b""
    for name, picture, w, h in entries:
        directory += name + struct.pack("<I", head + len(body))
        body += struct.pack("<IHH", len(picture), w, h) + b"\0" * 8 + picture
    return b"SHPI" + struct.pack("<I", head + len(body)) + struct.pack("<I", len(entries)) + b"GIMX" + directory + body


def ofile(oif, version=1, length=None, crc=None, magic=b"OSTD"):
    length = len(oif) if length is None else length
    crc = zlib.crc32(oif) if crc is None else crc
    return magic + struct.pack("<II", version, length) + oif + struct.pack("<I", crc & 0xFFFFFFFF)


def ustar(members):
    """members: (name, data) for regular files, or a prepared TarInfo with data None."""
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=tarfile.USTAR_FORMAT) as tar:
        for item in members:
            if isinstance(item, tarfile.TarInfo):
                tar.addfile(item)
            else:
                name, data = item
                info = tarfile.TarInfo(name)
                info.size = len(data)
                info.mtime = 1000000000
                tar.addfile(info, io.BytesIO(data))
    return out.getvalue()


def info(name, kind, link=""):
    i = tarfile.TarInfo(name)
    i.type = kind
    i.linkname = link
    i.mtime = 1000000000
    return i


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


oif = open(MODEL, "rb").read()
TAGS = [b"skcd", b"tp00", b"tp01", b"tp02", b"tp03", b"tp04", b"tp05"]
pictures = {tag: png(2 + i, 1 + i % 3, (30 * i, 200 - 20 * i, 7 * i)) for i, tag in enumerate(TAGS)}
for tag, picture in pictures.items():
    write("picture_%s.png" % tag.decode(), picture)
textures = fsh([(b"zz00", pictures[b"tp00"][:0] + png(1, 1, (1, 2, 3)), 1, 1)] +
               [(tag, pictures[tag], 4, 4) for tag in TAGS] + [(b"tp00", png(1, 1, (9, 9, 9)), 1, 1)])
write("static.fsh", textures)
stadium_o = ofile(oif)
write("stadium.o", stadium_o)

write("stad1.big", ustar([
    ("OldTraffordOD__OldTrafford_od__model1019271080__.o", stadium_o),
    ("OldTraffordODTexObj.texobj1019271060_static.fsh", textures),
    ("readme.txt", b"stand-in stadium archive\n"),
]))
write("stad58.big", ustar([
    ("GenSqOvalCN__GenSqOval_cn__model20574951171875__.o", stadium_o),
    ("GenSqOvalCNTexObj.texobj577392578125_static.fsh", textures),
]))

# Archives that try to write outside the folder or make links: every member must be skipped
# except "plain.txt".
fifo = info("fifo", tarfile.FIFOTYPE)
hostile = ustar([
    ("../escape.txt", b"outside"), ("/tmp/absolute.txt", b"outside"), ("sub/inner.txt", b"inner"),
    ("back\\slash.txt", b"slash"), (".", b""), ("..", b""),
    info("evil_link", tarfile.SYMTYPE, "/etc/passwd"), info("hard_link", tarfile.LNKTYPE, "plain.txt"),
    info("folder", tarfile.DIRTYPE), fifo, info("device", tarfile.CHRTYPE),
    ("plain.txt", b"plain"),
])
write("hostile_names.big", hostile)

good = ustar([("a.txt", b"A" * 700), ("b.txt", b"B")])
bad = bytearray(good)
bad[0] ^= 0x01  # the first header's name changes, its checksum no longer fits
write("bad_checksum.big", bytes(bad))
past = bytearray(good)
past[124:136] = b"%011o\0" % 99999  # a size far past the end; checksum fixed below
past[148:156] = b" " * 8
past[148:156] = b"%06o\0 " % sum(past[:512])
write("member_past_end.big", bytes(past))
write("no_end_marker.big", good[:2560])

write("count_past_end.fsh", textures[:8] + struct.pack("<I", 100000) + textures[12:])
offset = bytearray(textures)
offset[16 + 8 + 4:16 + 8 + 8] = struct.pack("<I", len(textures) - 4)
write("offset_past_end.fsh", bytes(offset))
length = bytearray(textures)
first_tp = struct.unpack("<I", textures[16 + 8 + 4:16 + 8 + 8])[0]
length[first_tp:first_tp + 4] = struct.pack("<I", len(textures))
write("length_past_end.fsh", bytes(length))
write("not_png.fsh", fsh([(b"skcd", b"\x89PNG\r\n\x1a\n not really a picture", 1, 1)]))

write("bad_magic.o", ofile(oif, magic=b"OSTX"))
write("bad_version.o", ofile(oif, version=2))
write("bad_length.o", ofile(oif, length=len(oif) + 1))
write("bad_crc.o", ofile(oif, crc=zlib.crc32(oif) ^ 1))
write("truncated.o", stadium_o[:-3])
write("not_oif_payload.o", ofile(b"OiFF this is no stadium model at all"))
