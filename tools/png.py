#!/usr/bin/env python3
"""Writes a simple skin picture as PNG (RGBA), with only the standard library.

  tools/png.py out.png WIDTH HEIGHT COLOUR [--shape rect|round|circle]
               [--radius R] [--border COLOUR] [--glyph plus|cross|arrow|tick|dot]

COLOUR is #RRGGBB or #RRGGBBAA. The glyph is drawn in white (or --ink) over
the shape, for the skin's small icons.
"""
import argparse
import struct
import zlib


def colour(text):
    text = text.lstrip('#')
    if len(text) == 6:
        text += 'ff'
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4, 6))


def inside(shape, x, y, w, h, r):
    if shape == 'circle':
        cx, cy, rad = (w - 1) / 2, (h - 1) / 2, min(w, h) / 2
        return (x - cx) ** 2 + (y - cy) ** 2 <= rad * rad
    if shape == 'round':
        nx = min(x, w - 1 - x)
        ny = min(y, h - 1 - y)
        if nx >= r or ny >= r:
            return True
        return (r - nx - 0.5) ** 2 + (r - ny - 0.5) ** 2 <= r * r
    return True


def on_glyph(glyph, x, y, w, h):
    cx, cy = w / 2, h / 2
    t = max(1, min(w, h) // 10)
    s = min(w, h) * 0.3
    if glyph == 'plus':
        return (abs(x - cx) <= t and abs(y - cy) <= s) or (abs(y - cy) <= t and abs(x - cx) <= s)
    if glyph == 'cross':
        return abs(x - cx) <= s and abs(y - cy) <= s and (
            abs((x - cx) - (y - cy)) <= t * 1.4 or abs((x - cx) + (y - cy)) <= t * 1.4)
    if glyph == 'arrow':
        return abs(y - cy) <= (s - abs(x - cx)) and x >= cx - s / 2 and x <= cx + s / 2 and abs(y - cy) <= s
    if glyph == 'tick':
        return (abs((y - cy) - (x - cx) - s / 3) <= t * 1.4 and x < cx - s / 6 and x > cx - s * 0.8) or (
            abs((y - cy) + (x - cx) - s / 3 + s / 3) <= t * 1.4 and x >= cx - s / 3 and x < cx + s)
    if glyph == 'dot':
        return (x - cx) ** 2 + (y - cy) ** 2 <= (s / 2) ** 2
    return False


def main():
    p = argparse.ArgumentParser()
    p.add_argument('out')
    p.add_argument('width', type=int)
    p.add_argument('height', type=int)
    p.add_argument('colour')
    p.add_argument('--shape', default='rect', choices=['rect', 'round', 'circle'])
    p.add_argument('--radius', type=int, default=4)
    p.add_argument('--border')
    p.add_argument('--glyph')
    p.add_argument('--ink', default='#ffffff')
    a = p.parse_args()
    fill, ink = colour(a.colour), colour(a.ink)
    border = colour(a.border) if a.border else None
    w, h = a.width, a.height
    rows = []
    for y in range(h):
        row = bytearray([0])
        for x in range(w):
            px = (0, 0, 0, 0)
            if inside(a.shape, x, y, w, h, a.radius):
                px = fill
                if border:
                    edge = x == 0 or y == 0 or x == w - 1 or y == h - 1 or not (
                        inside(a.shape, x - 1, y, w, h, a.radius) and inside(a.shape, x + 1, y, w, h, a.radius)
                        and inside(a.shape, x, y - 1, w, h, a.radius) and inside(a.shape, x, y + 1, w, h, a.radius))
                    if edge:
                        px = border
                if a.glyph and on_glyph(a.glyph, x, y, w, h):
                    px = ink
            row.extend(px)
        rows.append(bytes(row))
    raw = zlib.compress(b''.join(rows), 9)

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)

    with open(a.out, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)))
        f.write(chunk(b'IDAT', raw))
        f.write(chunk(b'IEND', b''))


if __name__ == '__main__':
    main()
