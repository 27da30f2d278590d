#!/usr/bin/env python3
"""A test page of coloured blocks, as a one-page PWG raster document (sRGB,
8 bits) and as the PPM page kxfilter reads for it: the page centred on a
paper raster, cropped evenly where it is larger and padded with white
where it is smaller, the odd pixel of a difference to the right and
bottom. The blocks have odd sizes and every block its own colour, so that
a page placed one pixel off prints other bytes; flat colours keep the PWG
document small while error diffusion still makes a large command stream.

    grid_page.py pwg OUT WIDTH HEIGHT DPI SEED
    grid_page.py ppm WIDTH HEIGHT RASTER-WIDTH RASTER-HEIGHT SEED > OUT.ppm
"""
import struct
import sys

BLOCK_W, BLOCK_H = 97, 89


def colour(bx, by, seed):
    return bytes(((bx * 53 + by * 17 + seed * 31) % 200 + 30,
                  (bx * 29 + by * 61 + seed * 7) % 190 + 40,
                  (bx * 11 + by * 37 + seed * 59) % 210 + 20))


def page_line(width, by, seed):
    """The pixels of every line of block row `by`."""
    line = b"".join(colour(bx, by, seed) * BLOCK_W for bx in range(width // BLOCK_W + 1))
    return line[:width * 3]


def pwg_header(width, height, dpi):
    h = bytearray(1796)
    h[0:9] = b"PwgRaster"
    def put(offset, value):
        struct.pack_into(">I", h, offset, value)
    put(276, dpi)                          # HWResolution
    put(280, dpi)
    put(340, 1)                            # NumCopies
    put(352, round(width * 72 / dpi))      # PageSize in points
    put(356, round(height * 72 / dpi))
    put(372, width)                        # cupsWidth
    put(376, height)                       # cupsHeight
    put(384, 8)                            # cupsBitsPerColor
    put(388, 24)                           # cupsBitsPerPixel
    put(392, width * 3)                    # cupsBytesPerLine
    put(396, 0)                            # cupsColorOrder: chunky
    put(400, 19)                           # cupsColorSpace: sRGB
    put(420, 3)                            # cupsNumColors
    put(452, 1)                            # cupsInteger[0]: TotalPageCount
    return bytes(h)


def pwg_line(line):
    """One line in PWG's run-length form: runs of up to 128 equal pixels."""
    out = bytearray()
    pixels = [line[i:i + 3] for i in range(0, len(line), 3)]
    i = 0
    while i < len(pixels):
        n = 1
        while i + n < len(pixels) and n < 128 and pixels[i + n] == pixels[i]:
            n += 1
        out.append(n - 1)
        out += pixels[i]
        i += n
    return bytes(out)


def write_pwg(out, width, height, dpi, seed):
    with open(out, "wb") as f:
        f.write(b"RaS2")
        f.write(pwg_header(width, height, dpi))
        y = 0
        while y < height:
            by = y // BLOCK_H
            # Lines of one block row are equal: a repeat count of up to 256.
            count = min(BLOCK_H * (by + 1), height, y + 256) - y
            f.write(bytes([count - 1]))
            f.write(pwg_line(page_line(width, by, seed)))
            y += count


def centred_offset(page, raster):
    # Truncated towards zero: the odd pixel goes to the right and bottom.
    return int((page - raster) / 2)


def write_ppm(width, height, raster_w, raster_h, seed):
    out = sys.stdout.buffer
    out.write(b"P6\n%d %d\n255\n" % (raster_w, raster_h))
    ox = centred_offset(width, raster_w)
    oy = centred_offset(height, raster_h)
    white = b"\xff" * (raster_w * 3)
    # Raster columns [left, left + count) take page columns from `first`.
    left = max(0, -ox)
    first = max(0, ox)
    count = min(raster_w - left, width - first)
    rows = {}  # the raster row of each block row
    for r in range(raster_h):
        y = r + oy
        if y < 0 or y >= height:
            out.write(white)
            continue
        by = y // BLOCK_H
        if by not in rows:
            line = page_line(width, by, seed)
            rows[by] = (b"\xff" * (left * 3) + line[first * 3:(first + count) * 3] +
                        b"\xff" * ((raster_w - left - count) * 3))
        out.write(rows[by])


def main():
    if len(sys.argv) == 7 and sys.argv[1] == "pwg":
        write_pwg(sys.argv[2], *map(int, sys.argv[3:7]))
    elif len(sys.argv) == 7 and sys.argv[1] == "ppm":
        write_ppm(*map(int, sys.argv[2:7]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
