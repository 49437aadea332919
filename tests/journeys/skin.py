"""Finds controls on the screen by the skin's own pictures: a picture of the
skin, laid over the colour it is drawn on, is searched for in a screenshot.
Only the picture's opaque pixels are compared, so anti-aliased edges and the
background do not matter."""
import os

import numpy as np
from PIL import Image

SKIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'resources', 'skin',
                    'resources_softV1', 'themes', 'default')

# Named colours of global.xml that controls are drawn on.
WHITE = (255, 255, 255)
BK_BLUE = (0x1f, 0x6f, 0xe5)


def skin_picture(name):
    """RGBA array of a picture of the skin (path under themes/default)."""
    return np.asarray(Image.open(os.path.join(SKIN, name)).convert('RGBA'))


def find_picture(screen, name, region=None, tolerance=40, scale=1.0):
    """Centres (x, y) of the places where the skin picture `name` is drawn in
    the RGB screenshot `screen`, best match first; region=(x, y, w, h) limits
    the search. A place matches when the mean difference of the opaque
    pixels is within tolerance."""
    pic = skin_picture(name)
    if scale != 1.0:
        size = (max(1, round(pic.shape[1] * scale)), max(1, round(pic.shape[0] * scale)))
        pic = np.asarray(Image.fromarray(pic).resize(size, Image.BILINEAR))
    ox, oy = 0, 0
    if region:
        ox, oy = max(0, region[0]), max(0, region[1])
        screen = screen[oy:oy + region[3], ox:ox + region[2]]
    ph, pw = pic.shape[:2]
    sh, sw = screen.shape[:2]
    if ph > sh or pw > sw:
        return []
    opaque = pic[:, :, 3] >= 250
    ys, xs = np.nonzero(opaque)
    if len(ys) == 0:
        return []
    colours = pic[ys, xs, :3].astype(np.int16)
    scr = screen.astype(np.int16)
    # Candidates: places where a few spread-out anchor pixels all match.
    picks = np.linspace(0, len(ys) - 1, num=min(6, len(ys))).astype(int)
    ok = np.ones((sh - ph + 1, sw - pw + 1), bool)
    for i in picks:
        y, x = ys[i], xs[i]
        window = scr[y:y + sh - ph + 1, x:x + sw - pw + 1]
        ok &= np.abs(window - colours[i]).sum(axis=2) <= 3 * tolerance
    found = []
    for cy, cx in zip(*np.nonzero(ok)):
        diff = np.abs(scr[cy + ys, cx + xs] - colours).mean()
        if diff <= tolerance:
            found.append((diff, cx + ox + pw // 2, cy + oy + ph // 2))
    found.sort()
    # One centre per place: drop near-duplicates of a better match.
    out = []
    for _, x, y in found:
        if all(abs(x - a) > pw // 2 or abs(y - b) > ph // 2 for a, b in out):
            out.append((int(x), int(y)))
    return out


def colour_share(screen, box, colour, tolerance=24):
    """Share of the pixels of box=(x, y, w, h) within tolerance of colour."""
    x, y, w, h = box
    part = screen[max(0, y):y + h, max(0, x):x + w].astype(np.int16)
    if part.size == 0:
        return 0.0
    near = np.abs(part - np.array(colour, np.int16)).sum(axis=2) <= tolerance
    return float(near.mean())


def flat_share(screen, box):
    """Share of box covered by its most common colour (an empty window is
    nearly all one colour)."""
    x, y, w, h = box
    part = screen[max(0, y):y + h, max(0, x):x + w].reshape(-1, 3)
    if len(part) == 0:
        return 1.0
    packed = (part[:, 0].astype(np.uint32) << 16) | (part[:, 1].astype(np.uint32) << 8) | part[:, 2]
    _, counts = np.unique(packed, return_counts=True)
    return float(counts.max()) / len(packed)
