#!/usr/bin/env python3
"""Draws the status monitor's pictures: a small photo scene (sky, sun, hills, a lake) as the
print builds up pass by pass. 1001 holds only the red plane, 1002 red and green, 1003 all three;
RED.BMP (the reference picture whose header gives the drawn size) is the red plane again. The
icon is a little printer with a sheet coming out. Run it to regenerate the files beside it."""
import os
import struct

WIDTH, HEIGHT = 150, 100


def scene(x, y):
    sky = (90 + y, 150 + y // 2, 235)
    sun = (x - 112) ** 2 + (y - 24) ** 2 < 14 ** 2
    hill = y > 58 + 10 * ((x // 15) % 3) - (x % 15) // 3
    lake = y > 84
    if sun:
        return (255, 214, 60)
    if lake:
        return (40, 110, 190 + (x % 7) * 5)
    if hill:
        return (60 + (x * 3) % 40, 150 - y // 2, 50)
    return sky


def bmp(path, width, height, pixel):
    stride = (width * 3 + 3) & ~3
    rows = b""
    for y in range(height - 1, -1, -1):  # bottom-up
        row = b"".join(bytes((b, g, r)) for r, g, b in (pixel(x, y) for x in range(width)))
        rows += row + b"\0" * (stride - width * 3)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 3780, 3780, 0, 0)
    with open(path, "wb") as out:
        out.write(b"BM" + struct.pack("<IHHI", 14 + 40 + len(rows), 0, 0, 54) + header + rows)


def icon(path, size=32):
    def pixel(x, y):
        if 8 <= x < 24 and 2 <= y < 12:
            return (255, 255, 255, 255)  # sheet
        if 3 <= x < 29 and 12 <= y < 26:
            return (70, 80, 110, 255) if y > 14 else (200, 40, 40, 255)  # body, red stripe
        if 8 <= x < 24 and 26 <= y < 30:
            return (245, 245, 245, 255)  # printed sheet
        return (0, 0, 0, 0)

    colour = b""
    mask_stride = ((size + 31) // 32) * 4
    mask = b""
    for y in range(size - 1, -1, -1):
        bits = 0
        row = b""
        for x in range(size):
            r, g, b, a = pixel(x, y)
            row += bytes((b, g, r, a))
            bits = (bits << 1) | (0 if a else 1)
        colour += row
        mask += bits.to_bytes(size // 8, "big") + b"\0" * (mask_stride - size // 8)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(colour) + len(mask),
                         0, 0, 0, 0)
    image = header + colour + mask
    with open(path, "wb") as out:
        out.write(struct.pack("<HHH", 0, 1, 1))
        out.write(struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 6 + 16))
        out.write(image)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    planes = {
        "red_pass.bmp": lambda x, y: (scene(x, y)[0], 255, 255),
        "green_pass.bmp": lambda x, y: (scene(x, y)[0], scene(x, y)[1], 255),
        "blue_pass.bmp": scene,
        "RED.BMP": lambda x, y: (scene(x, y)[0], 255, 255),
    }
    for name, pixel in planes.items():
        bmp(os.path.join(here, name), WIDTH, HEIGHT, pixel)
    icon(os.path.join(here, "monitor.ico"))


if __name__ == "__main__":
    main()
