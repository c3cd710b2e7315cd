#!/usr/bin/env python3
"""Writes the seeds of resource_bitmap_fuzz into seeds/bitmap: small bitmaps of every depth and
header the reader knows, each as a .bmp file and as a resource (the same without its 14-byte
file header), and a few damaged ones. The first byte of a seed is the target's control byte:
bit 0 set for a resource, bits 1-4 the size LoadImageW is asked for. The seeds are committed."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds", "bitmap")


def dib(width, height, bits, compression=0, header_size=40, colours=0, masks=None):
    stride = (width * bits + 31) // 32 * 4
    pixels = bytes((x * 37 + y * 11) % 256 for y in range(abs(height)) for x in range(stride))
    table = b""
    if bits <= 8:
        table = b"".join(bytes([i * 50 % 256, i * 90 % 256, i * 20 % 256, 0]) for i in range(colours or (1 << bits)))
    header = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bits, compression,
                         len(pixels), 2835, 2835, colours, 0)
    if compression == 3:
        fields = struct.pack("<III", *masks)
        if header_size > 40:
            header += fields + b"\0" * (header_size - 40 - len(fields))
        else:
            table = fields
    else:
        header += b"\0" * (header_size - 40)
    return header + table + pixels


def file_of(packed):
    # The pixels right behind the header and its table: the last biSizeImage bytes.
    bits_at = 14 + len(packed) - struct.unpack_from("<I", packed, 20)[0]
    return b"BM" + struct.pack("<IHHI", 14 + len(packed), 0, 0, bits_at) + packed


def main():
    os.makedirs(HERE, exist_ok=True)
    pictures = {
        "1bit": dib(13, 3, 1),
        "4bit-few-colours": dib(5, 4, 4, colours=3),
        "8bit-top-down": dib(4, -3, 8, colours=7),
        "16bit-555": dib(3, 3, 16),
        "16bit-565-fields": dib(4, 2, 16, compression=3, masks=(0xF800, 0x07E0, 0x001F)),
        "24bit": dib(5, 3, 24),
        "32bit": dib(2, 3, 32),
        "32bit-v5-fields": dib(3, 2, 32, compression=3, header_size=124,
                               masks=(0x00FF0000, 0x0000FF00, 0x000000FF)),
        "32bit-odd-fields": dib(2, 2, 32, compression=3, masks=(0x0000F000, 0x80000001, 0)),
    }
    seeds = {}
    for index, (name, packed) in enumerate(sorted(pictures.items())):
        seeds["file-" + name] = bytes([(index % 4) << 1 & 0x1E]) + file_of(packed)
        seeds["resource-" + name] = bytes([1 | (index * 3 % 16) << 1]) + packed
    # Eight bytes between the header and the pixels, which bfOffBits skips.
    seeds["file-pixels-apart"] = b"\0" + b"BM" + struct.pack("<IHHI", 0, 0, 0, 62) + pictures["24bit"][:40] + b"\x11" * 8 + pictures["24bit"][40:]
    seeds["file-cut"] = b"\0" + file_of(pictures["24bit"])[:-5]
    seeds["file-offset-beyond"] = b"\0" + b"BM" + struct.pack("<IHHI", 0, 0, 0, 4000) + pictures["24bit"]
    seeds["file-rle"] = b"\0" + file_of(dib(4, 4, 8, compression=1))
    seeds["resource-huge-width"] = b"\1" + struct.pack("<IiiHHIIiiII", 40, 0x8000, 1, 1, 1, 0, 0, 0, 0, 0, 0) + b"\xf0" * 4096
    seeds["resource-header-only"] = b"\1" + pictures["24bit"][:40]
    for name, data in seeds.items():
        with open(os.path.join(HERE, name), "wb") as out:
            out.write(data)


main()
