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


def find_picture(screen, name, region=None, tolerance=48, scale=1.0, share=0.9, on=None):
    """Centres (x, y) of the places where the skin picture `name` is drawn in
    the RGB screenshot `screen`, best match first; region=(x, y, w, h) limits
    the search. A place matches when at least `share` of the picture's
    opaque pixels are each within tolerance (sum of the channel differences):
    a mean over all pixels would let a flat area near the picture's main
    colour pass for the picture. on=(r, g, b) names the colour the picture
    is drawn on: the picture is then laid over it with a ring of it around,
    so a one-colour picture (a plain square) is told from a larger area of
    its colour."""
    pic = skin_picture(name)
    if scale != 1.0:
        size = (max(1, round(pic.shape[1] * scale)), max(1, round(pic.shape[0] * scale)))
        pic = np.asarray(Image.fromarray(pic).resize(size, Image.BILINEAR))
    if on is not None:
        pic = _laid_over(pic, on)
        if flat_share(pic[:, :, :3], (0, 0, pic.shape[1], pic.shape[0])) > 0.98:
            raise ValueError('%s laid over %s is one flat colour: it cannot be found' % (name, on))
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
    # Candidates: places where most of a few anchor pixels match, the anchors
    # spread over the picture and over its colours (inner pixels, not edges).
    # Which screen pixels match an anchor's colour is worked out once per
    # colour, a channel at a time: a sum over the three channels of each
    # pixel costs many times more.
    anchors = _anchors(pic, opaque)
    planes = [np.ascontiguousarray(scr[:, :, c]) for c in range(3)]
    matching = {}
    votes = np.zeros((sh - ph + 1, sw - pw + 1), np.int16)
    for y, x in anchors:
        colour = tuple(int(v) for v in pic[y, x, :3])
        if colour not in matching:
            near = np.abs(planes[0] - colour[0])
            near += np.abs(planes[1] - colour[1])
            near += np.abs(planes[2] - colour[2])
            matching[colour] = near <= tolerance
        votes += matching[colour][y:y + sh - ph + 1, x:x + sw - pw + 1]
    need = max(1, int(len(anchors) * share))
    cys, cxs = np.nonzero(votes >= need)
    # Then a spread sample of the picture's pixels at every candidate at once,
    # so that only a few candidates get the full comparison.
    sample = np.linspace(0, len(ys) - 1, num=min(256, len(ys))).astype(int)
    keep = []
    for i in range(0, len(cys), 2048):
        cy, cx = cys[i:i + 2048, None], cxs[i:i + 2048, None]
        got = scr[cy + ys[sample], cx + xs[sample]]
        near = (np.abs(got - colours[sample]).sum(axis=2) <= tolerance).mean(axis=1)
        keep.extend(np.nonzero(near >= share - 0.05)[0] + i)
    found = []
    for cy, cx in zip(cys[keep], cxs[keep]):
        near = (np.abs(scr[cy + ys, cx + xs] - colours).sum(axis=1) <= tolerance).mean()
        if near >= share:
            found.append((-near, cx + ox + pw // 2, cy + oy + ph // 2))
    found.sort()
    # One centre per place: drop near-duplicates of a better match.
    out = []
    for _, x, y in found:
        if all(abs(x - a) > pw // 2 or abs(y - b) > ph // 2 for a, b in out):
            out.append((int(x), int(y)))
    return out


def _laid_over(pic, colour, ring=2):
    """The RGBA picture laid over colour, with a ring of that colour around it,
    fully opaque."""
    h, w = pic.shape[:2]
    out = np.empty((h + 2 * ring, w + 2 * ring, 4), np.uint8)
    out[:, :, :3] = np.array(colour, np.uint8)
    out[:, :, 3] = 255
    alpha = pic[:, :, 3:4].astype(np.float32) / 255
    out[ring:ring + h, ring:ring + w, :3] = (pic[:, :, :3] * alpha + np.array(colour) * (1 - alpha)).round()
    return out


def _anchors(pic, opaque, count=48):
    """Opaque pixels inside the opaque area (all 8 neighbours opaque), picked
    round-robin over the picture's colours and spread over each colour's
    pixels."""
    h, w = opaque.shape
    rgb = pic[:, :, :3].astype(np.int16)
    padded = np.zeros((h + 2, w + 2), bool)
    padded[1:-1, 1:-1] = opaque
    inner = opaque.copy()
    for dy in (0, 1, 2):
        for dx in (0, 1, 2):
            inner &= padded[dy:dy + h, dx:dx + w]
    ys, xs = np.nonzero(inner if inner.any() else opaque)
    keys = (rgb[ys, xs, 0] // 16) * 256 + (rgb[ys, xs, 1] // 16) * 16 + rgb[ys, xs, 2] // 16
    groups = sorted((np.nonzero(keys == k)[0] for k in np.unique(keys)), key=len, reverse=True)
    picked = []
    for turn in range(count):
        for g in groups:
            if len(picked) < count and turn < len(g):
                picked.append(g[(len(g) * (2 * turn + 1)) // (2 * count)])
    return [(int(ys[i]), int(xs[i])) for i in picked]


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
