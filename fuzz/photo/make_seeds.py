#!/usr/bin/env python3
"""Writes the seed photos of print_photo_fuzz into seeds/photo: small PNG, BMP and JPEG files of
each kind the loader reads or refuses, and a few damaged ones. The last byte of each seed is the
target's control byte (fit or fill, the page's shape). JPEG files are made with netpbm's
pnmtojpeg. Run it from anywhere; the seeds are committed."""
import os
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds", "photo")


def pixel(x, y):
    return (x * 40 % 256, y * 60 % 256, (x + y) * 25 % 256)


def png(width, height, colour_type, depth=8, interlace=0, extra=b""):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    rows = b""
    for y in range(height):
        rows += b"\0"
        for x in range(width):
            r, g, b = pixel(x, y)
            values = {0: (r,), 2: (r, g, b), 3: ((x + y) % 4,), 4: (r, 128), 6: (r, g, b, x * 50 % 256)}
            for v in values[colour_type]:
                rows += struct.pack(">H", v * 257) if depth == 16 else bytes([v])
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def plte():
    body = bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255])
    trns = bytes([255, 128, 0])
    return (struct.pack(">I", len(body)) + b"PLTE" + body + struct.pack(">I", zlib.crc32(b"PLTE" + body)) +
            struct.pack(">I", len(trns)) + b"tRNS" + trns + struct.pack(">I", zlib.crc32(b"tRNS" + trns)))


def bmp(width, height, bits, top_down=False, colours=0):
    table = b""
    if bits == 8:
        used = colours or 256
        table = b"".join(bytes([i, 255 - i, i // 2, 0]) for i in range(used))
    stride = (width * bits // 8 + 3) // 4 * 4
    rows = b""
    for y in range(height):
        row = b""
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes([(x + y) % (colours or 256)]) if bits == 8 else bytes([b, g, r]) + (b"\xff" if bits == 32 else b"")
        rows += row + b"\0" * (stride - len(row))
    offset = 14 + 40 + len(table)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits, 0,
                       len(rows), 2835, 2835, colours, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset) + info + table + rows


def jpeg(width, height, grey=False, orientation=None):
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "in.pnm")
        with open(source, "wb") as out:
            if grey:
                out.write(b"P5 %d %d 255\n" % (width, height))
                out.write(bytes(pixel(x, y)[0] for y in range(height) for x in range(width)))
            else:
                out.write(b"P6 %d %d 255\n" % (width, height))
                out.write(b"".join(bytes(pixel(x, y)) for y in range(height) for x in range(width)))
        arguments = ["pnmtojpeg", "-quality=50"]
        if orientation:
            exif = os.path.join(folder, "exif")
            # A big-endian TIFF header and one IFD entry: Orientation, SHORT, 1 value.
            tiff = b"MM\0\x2a\0\0\0\x08" + struct.pack(">HHHIHH", 1, 0x0112, 3, 1, orientation, 0) + b"\0\0\0\0"
            body = b"Exif\0\0" + tiff
            with open(exif, "wb") as out:
                out.write(struct.pack(">H", len(body) + 2) + body)
            arguments.append("-exif=" + exif)
        arguments.append(source)
        return subprocess.run(arguments, check=True, capture_output=True).stdout


def main():
    os.makedirs(HERE, exist_ok=True)
    seeds = {
        "png-rgb": png(5, 3, 2),
        "png-grey": png(3, 5, 0),
        "png-palette-transparent": png(4, 4, 3, extra=plte()),
        "png-grey-alpha-16": png(3, 2, 4, depth=16),
        "png-rgba": png(6, 2, 6),
        "png-interlaced": png(4, 4, 2, interlace=1),
        "bmp-24": bmp(5, 3, 24),
        "bmp-32-top-down": bmp(3, 4, 32, top_down=True),
        "bmp-8-palette": bmp(4, 3, 8, colours=5),
        "jpeg-colour": jpeg(9, 5),
        "jpeg-grey": jpeg(4, 7, grey=True),
        "jpeg-turned": jpeg(6, 4, orientation=6),
        "jpeg-mirrored": jpeg(5, 5, orientation=7),
    }
    seeds["png-cut"] = seeds["png-rgb"][:60]
    seeds["jpeg-cut"] = seeds["jpeg-colour"][: len(seeds["jpeg-colour"]) * 2 // 3]
    seeds["bmp-cut"] = seeds["bmp-24"][:70]
    seeds["bmp-rle"] = seeds["bmp-24"][:30] + struct.pack("<I", 1) + seeds["bmp-24"][34:]
    for control, (name, data) in enumerate(sorted(seeds.items())):
        with open(os.path.join(HERE, name), "wb") as out:
            out.write(data + bytes([control * 37 % 256]))


main()
