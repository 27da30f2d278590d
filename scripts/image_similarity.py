#!/usr/bin/env python3
"""Coarse likeness of two PNG images: both are reduced to a grid of block
means of their lightness and compared by correlation. Prints the
correlation; exits 1 when it is below the threshold.

    image_similarity.py A.png B.png [THRESHOLD]
"""
import struct
import sys
import zlib

GRID_W, GRID_H = 24, 32


def read_png(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', path
    pos, idat, width = 8, b'', 0
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, ctype, _, _, interlace = struct.unpack('>IIBBBBB', body)
            assert depth == 8 and interlace == 0 and ctype in (0, 2, 4, 6), (path, depth, ctype)
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    bpp = {0: 1, 2: 3, 4: 2, 6: 4}[ctype]
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, bpp, rows


def grid(path):
    width, height, bpp, rows = read_png(path)
    sums = [0.0] * (GRID_W * GRID_H)
    counts = [0] * (GRID_W * GRID_H)
    step = max(1, min(width, height) // 200)  # sample: coarse is enough
    for y in range(0, height, step):
        gy = y * GRID_H // height
        row = rows[y]
        for x in range(0, width, step):
            gx = x * GRID_W // width
            px = row[x * bpp:x * bpp + (3 if bpp >= 3 else 1)]
            v = sum(px) / len(px)
            sums[gy * GRID_W + gx] += v
            counts[gy * GRID_W + gx] += 1
    return [s / max(1, c) for s, c in zip(sums, counts)]


def main():
    a, b = grid(sys.argv[1]), grid(sys.argv[2])
    threshold = float(sys.argv[3]) if len(sys.argv) > 3 else 0.8
    n = len(a)
    ma, mb = sum(a) / n, sum(b) / n
    cov = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    va = sum((x - ma) ** 2 for x in a) ** 0.5
    vb = sum((y - mb) ** 2 for y in b) ** 0.5
    r = cov / (va * vb) if va > 0 and vb > 0 else 0.0
    print(f'{r:.3f}')
    return 0 if r >= threshold else 1


if __name__ == '__main__':
    sys.exit(main())
