#!/usr/bin/python3
"""Draws the skin's icons (resources/skin/.../themes/default/**.png):
   tools/draw_skin_icons.py
Every picture is drawn at four times its size and scaled down, so edges are
smooth; names and sizes are the ones the layouts and the code use."""
import argparse
import math
import os

from PIL import Image, ImageDraw, ImageFont

SKIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'resources', 'skin', 'resources_softV1',
                    'themes', 'default')
S = 4  # drawing scale

BLUE = (0x1f, 0x6f, 0xe5, 255)
BLUE_HOT = (0x3a, 0x82, 0xee, 255)
BLUE_PUSHED = (0x18, 0x5a, 0xc0, 255)
LIGHT_BLUE = (0xe8, 0xf0, 0xfd, 255)
WHITE = (255, 255, 255, 255)
DARK = (0x1d, 0x21, 0x29, 255)
GRAY = (0x86, 0x90, 0x9c, 255)
LIGHT_GRAY = (0xc9, 0xcd, 0xd4, 255)
PALE = (0xf2, 0xf3, 0xf5, 255)
RED = (0xe5, 0x48, 0x4d, 255)
GREEN = (0x00, 0xb4, 0x2a, 255)
ORANGE = (0xff, 0x8f, 0x1f, 255)
FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf'


class Canvas:
    """A picture of w x h pixels drawn in units of the final pixels."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.img = Image.new('RGBA', (w * S, h * S), (0, 0, 0, 0))
        self.d = ImageDraw.Draw(self.img)

    @staticmethod
    def _box(x0, y0, x1, y1):
        return [x0 * S, y0 * S, x1 * S - 1, y1 * S - 1]

    def rrect(self, x0, y0, x1, y1, r, fill=None, outline=None, width=1):
        self.d.rounded_rectangle(self._box(x0, y0, x1, y1), radius=r * S, fill=fill, outline=outline,
                                 width=max(1, round(width * S)))

    def circle(self, cx, cy, r, fill=None, outline=None, width=1):
        self.d.ellipse(self._box(cx - r, cy - r, cx + r, cy + r), fill=fill, outline=outline,
                       width=max(1, round(width * S)))

    def line(self, points, colour, width, joint='curve'):
        pts = [(x * S, y * S) for x, y in points]
        self.d.line(pts, fill=colour, width=round(width * S), joint=joint)
        for x, y in (pts[0], pts[-1]):  # round caps
            r = width * S / 2
            self.d.ellipse([x - r, y - r, x + r, y + r], fill=colour)

    def polygon(self, points, fill):
        self.d.polygon([(x * S, y * S) for x, y in points], fill=fill)

    def arc(self, cx, cy, r, start, end, colour, width):
        self.d.arc(self._box(cx - r, cy - r, cx + r, cy + r), start, end, fill=colour, width=round(width * S))

    def text(self, cx, cy, s, size, colour):
        font = ImageFont.truetype(FONT, round(size * S))
        self.d.text((cx * S, cy * S), s, font=font, fill=colour, anchor='mm')

    def save(self, name):
        out = self.img.resize((self.w, self.h), Image.LANCZOS)
        out.save(os.path.join(SKIN, name), optimize=True)


# --- glyphs, in a box (x, y, size) of the final picture
def cross(c, cx, cy, half, colour, width):
    c.line([(cx - half, cy - half), (cx + half, cy + half)], colour, width)
    c.line([(cx - half, cy + half), (cx + half, cy - half)], colour, width)


def tick(c, cx, cy, half, colour, width):
    c.line([(cx - half, cy), (cx - half * 0.3, cy + half * 0.7), (cx + half, cy - half * 0.65)], colour, width)


def chevron(c, cx, cy, half, colour, width, direction=1):
    k = half * 0.55 * direction
    c.line([(cx - k, cy - half), (cx + k, cy), (cx - k, cy + half)], colour, width)


def arrow_right(c, cx, cy, half, colour, width):
    c.line([(cx - half, cy), (cx + half, cy)], colour, width)
    c.line([(cx + half * 0.2, cy - half * 0.8), (cx + half, cy), (cx + half * 0.2, cy + half * 0.8)], colour, width)


def monitor(c, cx, cy, half, colour, width, fill=None):
    w, h = half * 2, half * 1.35
    x0, y0 = cx - half, cy - half * 0.85
    c.rrect(x0, y0, x0 + w, y0 + h, half * 0.15, fill=fill, outline=colour, width=width)
    c.line([(cx, y0 + h), (cx, y0 + h + half * 0.3)], colour, width)
    c.line([(cx - half * 0.5, y0 + h + half * 0.35), (cx + half * 0.5, y0 + h + half * 0.35)], colour, width)
    return x0, y0, w, h


def gear(c, cx, cy, r, colour, hole):
    teeth = 8
    outer, inner = r, r * 0.74
    pts = []
    for i in range(teeth * 4):
        a = 2 * math.pi * i / (teeth * 4)
        rad = outer if i % 4 in (0, 1) else inner
        a += math.pi / (teeth * 4)
        pts.append((cx + rad * math.cos(a), cy + rad * math.sin(a)))
    c.polygon(pts, colour)
    c.circle(cx, cy, r * 0.72, fill=colour)
    c.circle(cx, cy, r * 0.32, fill=hole)


def folder(c, x0, y0, w, h, colour):
    c.rrect(x0, y0, x0 + w * 0.45, y0 + h * 0.3, h * 0.08, fill=colour)
    c.rrect(x0, y0 + h * 0.15, x0 + w, y0 + h, h * 0.1, fill=colour)


def speaker(c, cx, cy, half, colour, waves):
    c.polygon([(cx - half, cy - half * 0.35), (cx - half * 0.45, cy - half * 0.35), (cx + half * 0.15, cy - half),
               (cx + half * 0.15, cy + half), (cx - half * 0.45, cy + half * 0.35), (cx - half, cy + half * 0.35)],
              colour)
    if waves:
        c.arc(cx + half * 0.2, cy, half * 0.5, -50, 50, colour, half * 0.16)
        c.arc(cx + half * 0.2, cy, half * 0.9, -50, 50, colour, half * 0.16)
    else:
        cross(c, cx + half * 0.65, cy, half * 0.3, colour, half * 0.18)


# --- pictures
def round_badge(name, size, bg, glyph):
    c = Canvas(size, size)
    c.circle(size / 2, size / 2, size / 2 - 0.5, fill=bg)
    glyph(c, size / 2, size / 2, size)
    c.save(name)


def tile(name, size, bg, glyph, radius=None):
    c = Canvas(size, size)
    c.rrect(0, 0, size, size, radius if radius is not None else size * 0.22, fill=bg)
    glyph(c, size / 2, size / 2, size)
    c.save(name)


def plain(name, w, h, glyph):
    c = Canvas(w, h)
    glyph(c, w, h)
    c.save(name)


def exclamation(c, cx, cy, size, colour=WHITE):
    c.line([(cx, cy - size * 0.22), (cx, cy + size * 0.05)], colour, size * 0.1)
    c.circle(cx, cy + size * 0.22, size * 0.06, fill=colour)


def info(c, cx, cy, size, colour=WHITE):
    c.circle(cx, cy - size * 0.22, size * 0.06, fill=colour)
    c.line([(cx, cy - size * 0.06), (cx, cy + size * 0.24)], colour, size * 0.1)


def file_page(name, label, colour):
    c = Canvas(80, 80)
    x0, y0, x1, y1, fold = 14, 6, 66, 74, 16
    c.polygon([(x0 + 4, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1 - 4), (x1 - 4, y1), (x0 + 4, y1),
               (x0, y1 - 4), (x0, y0 + 4)], colour)
    shade = tuple(min(255, v + 70) for v in colour[:3]) + (255,)
    c.polygon([(x1 - fold, y0), (x1, y0 + fold), (x1 - fold + 3, y0 + fold), (x1 - fold, y0 + fold - 3)], shade)
    if label == '♪':
        c.line([(44, 30), (44, 54)], WHITE, 3.5)
        c.line([(44, 30), (54, 34)], WHITE, 3.5)
        c.circle(39, 55, 6, fill=WHITE)
    else:
        c.text(40, 52, label, 15 if len(label) > 3 else 17, WHITE)
    c.save(name)


def switch(name, on):
    c = Canvas(28, 16)
    c.rrect(0, 0, 28, 16, 8, fill=BLUE if on else LIGHT_GRAY)
    c.circle(20 if on else 8, 8, 6.2, fill=WHITE)
    c.save(name)


def blue_button(name, colour):
    c = Canvas(72, 38)
    c.rrect(0, 0, 72, 38, 6, fill=colour)
    c.save(name)


def scroll_thumb(name, colour):
    c = Canvas(8, 24)
    c.rrect(1, 0, 7, 24, 3, fill=colour)
    c.save(name)


def window_shadow(name, size=24, width=6, radius=3, darkest=0.2, corner=10):
    """The nine-part shadow every form draws around itself (corners of 10,
    the code's default): black, fading out over `width` pixels from the
    edge of the window's rounded content to the picture's edge."""
    img = Image.new('RGBA', (size, size), (0, 0, 0, 0))
    px = img.load()
    inner = (width + radius, size - width - radius)  # the content's corner centres
    for y in range(size):
        for x in range(size):
            # Distance of the pixel's centre outside the rounded content.
            cx = min(max(x + 0.5, inner[0]), inner[1])
            cy = min(max(y + 0.5, inner[0]), inner[1])
            d = max(0.0, math.hypot(x + 0.5 - cx, y + 0.5 - cy) - radius)
            a = darkest * max(0.0, 1 - d / width) ** 2
            px[x, y] = (0, 0, 0, round(255 * a))
    # The middle piece is stretched under the whole content, which hides it:
    # transparent, it is not drawn at all.
    for y in range(corner, size - corner):
        for x in range(corner, size - corner):
            px[x, y] = (0, 0, 0, 0)
    os.makedirs(os.path.dirname(os.path.join(SKIN, name)), exist_ok=True)
    img.save(os.path.join(SKIN, name), optimize=True)


def draw_all():
    # Title bar (white on the blue bar).
    plain('basic/settings.png', 24, 24, lambda c, w, h: gear(c, 12, 12, 10, WHITE, (0, 0, 0, 0)))
    plain('basic/title_close.png', 24, 24, lambda c, w, h: cross(c, 12, 12, 6.5, WHITE, 2))
    plain('basic/title_min.png', 24, 4, lambda c, w, h: c.line([(5, 2), (19, 2)], WHITE, 2))
    # Small controls.
    plain('basic/close.png', 16, 16, lambda c, w, h: cross(c, 8, 8, 4.5, GRAY, 1.6))
    plain('msg/toast_close.png', 16, 16, lambda c, w, h: cross(c, 8, 8, 4.5, GRAY, 1.6))
    round_badge('basic/btn_file_close.png', 16, PALE, lambda c, x, y, s: cross(c, x, y, 3.5, GRAY, 1.5))
    plain('basic/checkmark.png', 18, 13, lambda c, w, h: c.line([(2, 6.5), (7, 11), (16, 2)], BLUE, 2.2))
    round_badge('basic/error.png', 16, RED, lambda c, x, y, s: exclamation(c, x, y, s))
    plain('basic/icon_notselect.png', 20, 20,
          lambda c, w, h: c.circle(10, 10, 8.5, fill=(255, 255, 255, 230), outline=LIGHT_GRAY, width=1.5))
    round_badge('basic/icon_select.png', 20, BLUE, lambda c, x, y, s: tick(c, x, y + 0.5, 4.5, WHITE, 1.8))
    plain('basic/loading.png', 16, 16, lambda c, w, h: (c.arc(8, 8, 6.5, 0, 360, LIGHT_GRAY, 2),
                                                       c.arc(8, 8, 6.5, -90, 30, BLUE, 2)))
    plain('basic/roll.png', 30, 30, lambda c, w, h: (c.arc(15, 15, 12, 0, 360, PALE, 2.5),
                                                    c.arc(15, 15, 12, -90, 45, BLUE, 2.5)))

    def refresh(c, w, h):
        c.arc(15, 15, 10, 40, 330, BLUE, 2.5)
        c.polygon([(25.5, 4.5), (26.5, 13), (18, 11)], BLUE)
    plain('basic/refresh.png', 30, 30, refresh)
    plain('basic/back.png', 32, 32, lambda c, w, h: chevron(c, 16, 16, 8, DARK, 2.4, -1))
    plain('menu/enter.png', 16, 16, lambda c, w, h: chevron(c, 8, 8, 4.5, GRAY, 1.6))
    # Receiver and connection pictures.
    tile('basic/connect.png', 40, BLUE, lambda c, x, y, s: arrow_right(c, x, y, 8, WHITE, 2.6), radius=8)
    tile('basic/device_icon.png', 40, BLUE, lambda c, x, y, s: monitor(c, x, y + 1, 11, WHITE, 2.2), radius=8)
    round_badge('basic/disconnect.png', 32, (0xfd, 0xec, 0xec, 255),
                lambda c, x, y, s: (c.arc(x, y + 1, 8, -55, 235, RED, 2.2),
                                    c.line([(x, y - 9), (x, y)], RED, 2.2)))
    round_badge('basic/stop.png', 48, RED, lambda c, x, y, s: c.rrect(x - 8, y - 8, x + 8, y + 8, 3, fill=WHITE))
    round_badge('basic/arrow.png', 48, BLUE, lambda c, x, y, s: chevron(c, x + 2, y, 9, WHITE, 3.2))
    round_badge('basic/ball.png', 40, BLUE, lambda c, x, y, s: c.circle(x, y, 15, outline=(255, 255, 255, 110),
                                                                     width=2))
    tile('basic/bg-open-folder.png', 40, BLUE, lambda c, x, y, s: folder(c, x - 11, y - 9, 22, 18, WHITE), radius=8)

    def not_connected(c, w, h):
        c.rrect(0, 0, w, h, 16, fill=PALE)
        x0, y0, mw, mh = monitor(c, 100, 66, 46, LIGHT_GRAY, 5, fill=WHITE)
        # Wi-Fi waves, struck through.
        for r in (8, 17, 26):
            c.arc(100, 82, r, 225, 315, GRAY, 4.5)
        c.circle(100, 80, 3.5, fill=GRAY)
        c.line([(78, 36), (122, 84)], RED, 4.5)
    plain('basic/not_connected.png', 200, 140, not_connected)

    def extend_screen(c, w, h):
        # The window list's extended-screen tile: this computer's screen and,
        # beside it, a second one the desktop extends onto.
        c.rrect(0, 0, w, h, 6, fill=WHITE)
        monitor(c, 38, 42, 22, GRAY, 2.5, fill=PALE)
        x0, y0, mw, mh = monitor(c, 102, 42, 22, BLUE, 2.5, fill=LIGHT_BLUE)
        arrow_right(c, 70, 34, 7, BLUE, 2.5)
        c.line([(x0 + 10, y0 + mh / 2), (x0 + mw - 10, y0 + mh / 2)], BLUE, 2.5)
        c.line([(x0 + mw / 2, y0 + 8), (x0 + mw / 2, y0 + mh - 8)], BLUE, 2.5)
    plain('basic/extend_screen.png', 140, 81, extend_screen)

    def dongle(c, x, y, s, mark):
        # A casting dongle (a key with a plug) in white.
        c.rrect(x - 14, y - 26, x + 14, y + 18, 7, fill=WHITE)
        c.rrect(x - 8, y + 18, x + 8, y + 30, 2, fill=WHITE)
        c.rrect(x - 4, y + 22, x - 1, y + 26, 0.5, fill=mark)
        c.rrect(x + 1, y + 22, x + 4, y + 26, 0.5, fill=mark)
        c.circle(x, y - 12, 4, fill=mark)
    round_badge('basic/dongle_status.png', 120, BLUE, lambda c, x, y, s: dongle(c, x, y - 2, s, BLUE))
    round_badge('basic/dongle_ok.png', 120, GREEN, lambda c, x, y, s: tick(c, x, y + 3, 26, WHITE, 9))
    round_badge('basic/dongle_fail.png', 120, RED, lambda c, x, y, s: cross(c, x, y, 21, WHITE, 9))
    round_badge('basic/icon_ZADE_installed.png', 64, GREEN, lambda c, x, y, s: tick(c, x, y + 2, 14, WHITE, 5))

    # The casting page's three tiles: what each kind of casting does, from
    # this PC (left, a laptop) to the room's big screen (right) or back.
    def laptop(c, cx, cy, fill):
        c.rrect(cx - 30, cy - 22, cx + 30, cy + 16, 4, fill=WHITE, outline=LIGHT_GRAY, width=3)
        c.rrect(cx - 24, cy - 16, cx + 24, cy + 10, 2, fill=fill)
        c.rrect(cx - 38, cy + 16, cx + 38, cy + 22, 3, fill=LIGHT_GRAY)

    def big_screen(c, cx, cy, fill):
        c.rrect(cx - 40, cy - 30, cx + 40, cy + 22, 5, fill=WHITE, outline=LIGHT_GRAY, width=3)
        c.rrect(cx - 33, cy - 23, cx + 33, cy + 15, 2, fill=fill)
        c.line([(cx - 14, cy + 32), (cx + 14, cy + 32)], LIGHT_GRAY, 3)
        c.line([(cx, cy + 22), (cx, cy + 32)], LIGHT_GRAY, 3)

    def windows(c, x0, y0, w, h, scale):
        c.rrect(x0, y0, x0 + w, y0 + h, 2 * scale, fill=WHITE)
        c.rrect(x0, y0, x0 + w, y0 + 5 * scale, 2 * scale, fill=BLUE_PUSHED)

    def cast_tile(kind):
        def draw(c, w, h):
            if kind == 'tvmirror':
                big_screen(c, 50, 50, BLUE)
                laptop(c, 172, 58, BLUE)
                c.line([(100, 48), (128, 48)], BLUE, 4)
                c.line([(120, 40), (129, 48), (120, 56)], BLUE, 4)
                return
            laptop(c, 42, 58, BLUE)
            big_screen(c, 162, 50, BLUE)
            c.line([(84, 48), (112, 48)], BLUE, 4)
            c.line([(104, 40), (113, 48), (104, 56)], BLUE, 4)
            if kind == 'window':
                for cx, cy in ((42, 48), (162, 46)):
                    windows(c, cx - 14 + (6 if cx > 100 else 0), cy - 10, 24 if cx < 100 else 34,
                            16 if cx < 100 else 22, 0.8)
        return draw
    for kind in ('desktop', 'window', 'tvmirror'):
        plain('basic/tile_%s.png' % kind, 210, 96, cast_tile(kind))

    def add_tile(c, w, h):
        c.rrect(1, 1, w - 1, h - 1, 10, fill=LIGHT_BLUE, outline=(0x9d, 0xbf, 0xf4, 255), width=1.5)
        c.line([(44, 28), (44, 60)], BLUE, 4)
        c.line([(28, 44), (60, 44)], BLUE, 4)
    for suffix in ('', '_en', '_Hungarian', '_Japanese', '_Korean'):
        plain('basic/filepush%s.png' % suffix, 88, 89, add_tile)
    file_page('basic/do.png', '?', (0x86, 0x90, 0x9c, 255))
    file_page('basic/doc.png', 'DOC', (0x2b, 0x6c, 0xe0, 255))
    file_page('basic/pdf.png', 'PDF', (0xe5, 0x48, 0x4d, 255))
    file_page('basic/ppt.png', 'PPT', (0xe8, 0x6a, 0x2c, 255))
    file_page('basic/xls.png', 'XLS', (0x1f, 0x9d, 0x55, 255))
    file_page('basic/txt.png', 'TXT', (0x64, 0x6a, 0x73, 255))
    file_page('basic/zip.png', 'ZIP', (0x8e, 0x5c, 0xd9, 255))
    file_page('basic/music.png', '♪', (0xf5, 0x9e, 0x0b, 255))
    blue_button('basic/btn_blue_nor.png', BLUE)
    blue_button('basic/btn_blue_hot.png', BLUE_HOT)
    blue_button('basic/btn_blue_pushed.png', BLUE_PUSHED)
    # Messages.
    round_badge('msg/errorCircle.png', 40, RED, lambda c, x, y, s: exclamation(c, x, y, s))
    round_badge('msg/icon_warning.png', 40, ORANGE, lambda c, x, y, s: exclamation(c, x, y, s))
    round_badge('msg/icon_tip.png', 40, BLUE, lambda c, x, y, s: info(c, x, y, s))
    # The menus and the control ball (white on its dark background).
    switch('menu/switch_open.png', True)
    switch('menu/switch_close.png', False)
    plain('menu/ic_shrink.png', 14, 14, lambda c, w, h: c.line([(3, 7), (11, 7)], WHITE, 1.8))
    c = Canvas(14, 14)
    c.rrect(0.5, 0.5, 13.5, 13.5, 3, fill=BLUE)
    tick(c, 7, 7.3, 3.6, WHITE, 1.6)
    c.save('menu/check.png')
    c = Canvas(14, 14)
    c.rrect(0.75, 0.75, 13.25, 13.25, 3, outline=LIGHT_GRAY, width=1.3)
    c.save('menu/not_check.png')
    round_badge('menu/delete.png', 16, RED, lambda c, x, y, s: cross(c, x, y, 3.2, WHITE, 1.5))
    plain('menu/setSpeaker.png', 16, 16, lambda c, w, h: speaker(c, 7, 8, 6, BLUE_HOT, True))
    plain('menu/unsetSpeaker.png', 16, 16, lambda c, w, h: speaker(c, 7, 8, 6, LIGHT_GRAY, False))

    def share(colour, mark):
        def draw(c, w, h):
            monitor(c, 8, 8, 7, colour, 1.4)
            if mark == 'up':
                c.line([(8, 9.5), (8, 4.5)], colour, 1.4)
                c.line([(5.8, 6.5), (8, 4.3), (10.2, 6.5)], colour, 1.4)
            elif mark == 'down':
                c.line([(8, 4.3), (8, 9.3)], colour, 1.4)
                c.line([(5.8, 7.3), (8, 9.5), (10.2, 7.3)], colour, 1.4)
            else:
                c.rrect(5.5, 4.5, 10.5, 9.5, 1, fill=colour)
        return draw
    plain('menu/startShare.png', 16, 16, share(WHITE, 'up'))
    plain('menu/startShareDisable.png', 16, 16, share(GRAY, 'up'))
    plain('menu/stopShare.png', 16, 16, share(RED, 'stop'))
    plain('menu/startTvMirror.png', 16, 16, share(WHITE, 'down'))
    plain('menu/tvMirrorDisable.png', 16, 16, share(GRAY, 'down'))
    plain('menu/stopTvMirror.png', 16, 16, share(RED, 'stop'))
    # Every form's shadow (the path the shadow code asks for).
    window_shadow('public/bk/bk_shadow.png')
    # Scroll bar.
    scroll_thumb('scrollbar/thumb.png', LIGHT_GRAY)
    scroll_thumb('scrollbar/thumb_hot.png', GRAY)
    scroll_thumb('scrollbar/bk_hot.png', PALE)


def main():
    argparse.ArgumentParser(description=__doc__).parse_args()
    draw_all()


if __name__ == '__main__':
    main()
