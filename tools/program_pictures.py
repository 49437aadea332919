#!/usr/bin/python3
"""Draws the program's own "PNG" resources (resources/program/pictures/):
the busy ring's refresh indicator (176, 30 x 30) and the reverse window's
toolbar buttons (1045-1058, 50 x 50, a normal and a hover picture each).

  tools/program_pictures.py [OUT_DIR]

Drawn four times larger and scaled down, so the edges are smooth. Needs
Debian's python3-pil. The pictures are committed; run this after a change.
"""
import math
import os
import sys

from PIL import Image, ImageDraw

SCALE = 4
BLUE = (31, 111, 229, 255)       # the skin's button blue
DISC = (40, 44, 52, 210)         # a button at rest
DISC_HOT = (31, 111, 229, 235)   # the button under the mouse
INK = (255, 255, 255, 255)


def canvas(side):
    image = Image.new('RGBA', (side * SCALE, side * SCALE), (0, 0, 0, 0))
    return image, ImageDraw.Draw(image)


def finish(image, side, path):
    image.resize((side, side), Image.LANCZOS).save(path, optimize=True)


def p(*xy):
    """Points given in final pixels, scaled to the canvas."""
    return [v * SCALE for v in xy]


def line(draw, points, width=3.2):
    draw.line(p(*points), fill=INK, width=int(width * SCALE), joint='curve')
    r = width * SCALE / 2
    for x, y in zip(points[0::2], points[1::2]):
        draw.ellipse([x * SCALE - r, y * SCALE - r, x * SCALE + r, y * SCALE + r], fill=INK)


def chevron_left(draw):
    line(draw, (28, 16, 19, 25, 28, 34))


def chevron_right(draw):
    line(draw, (22, 16, 31, 25, 22, 34))


def home(draw):
    line(draw, (14, 25, 25, 15, 36, 25))
    line(draw, (18, 23, 18, 35, 32, 35, 32, 23))
    line(draw, (23, 35, 23, 29, 27, 29, 27, 35), 2.4)


def back(draw):
    line(draw, (16, 25, 34, 25))
    line(draw, (23, 18, 16, 25, 23, 32))


def pen(draw):
    # A pencil from lower left to upper right, its point at the lower left.
    line(draw, (19, 31, 31, 19, 34, 22, 22, 34, 19, 31), 2.6)
    line(draw, (19, 31, 16, 37, 22, 34), 2.2)
    line(draw, (28, 22, 31, 25), 2.0)


def pen_off(draw):
    pen(draw)
    line(draw, (14, 14, 37, 37), 2.6)


def clear(draw):
    # An eraser leaning right over the line it wipes.
    line(draw, (16, 30, 26, 20, 33, 27, 23, 37, 16, 30), 2.6)
    line(draw, (21, 25, 28, 32), 2.2)
    line(draw, (26, 37, 37, 37), 2.4)


BUTTONS = {
    1045: pen, 1047: clear, 1049: pen_off, 1051: chevron_left, 1053: chevron_right,
    1055: home, 1057: back,
}


def button(glyph, hot, path):
    image, draw = canvas(50)
    draw.ellipse(p(1, 1, 49, 49), fill=DISC_HOT if hot else DISC)
    glyph(draw)
    finish(image, 50, path)


def refresh(path):
    # A circular arrow: an open ring with an arrow head at its clockwise end.
    image, draw = canvas(30)
    c, r, w = 15, 10.5, 3.0
    box = p(c - r, c - r, c + r, c + r)
    draw.arc(box, start=-60, end=250, fill=BLUE, width=int(w * SCALE))
    end = math.radians(-60)
    ex, ey = c + r * math.cos(end), c + r * math.sin(end)
    # The head points along the circle's tangent at the end (clockwise).
    tx, ty = -math.sin(end), math.cos(end)
    nx, ny = math.cos(end), math.sin(end)
    size = 5.5
    head = [(ex + tx * size, ey + ty * size),
            (ex - nx * size * 0.9 - tx * 1.0, ey - ny * size * 0.9 - ty * 1.0),
            (ex + nx * size * 0.9 - tx * 1.0, ey + ny * size * 0.9 - ty * 1.0)]
    draw.polygon([(x * SCALE, y * SCALE) for x, y in head], fill=BLUE)
    finish(image, 30, path)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), '..', 'resources', 'program', 'pictures')
    os.makedirs(out, exist_ok=True)
    refresh(os.path.join(out, 'refresh.png'))
    for normal, glyph in BUTTONS.items():
        button(glyph, False, os.path.join(out, f'toolbar_{normal}.png'))
        button(glyph, True, os.path.join(out, f'toolbar_{normal + 1}.png'))


if __name__ == '__main__':
    main()
