"""Reads text off screenshots with tesseract, as a user reads the screen:
words with their places, so a test can check a text is shown and click it."""
import collections
import hashlib
import os
import re
import subprocess

import numpy as np
from PIL import Image, ImageOps


class Word:
    def __init__(self, text, x, y, w, h, conf):
        self.text, self.x, self.y, self.w, self.h, self.conf = text, x, y, w, h, conf

    @property
    def centre(self):
        return (self.x + self.w // 2, self.y + self.h // 2)

    def __repr__(self):
        return 'Word(%r %d,%d %dx%d)' % (self.text, self.x, self.y, self.w, self.h)


def _tesseract(image, lang):
    # Sparse text first; a lone line of widely spaced letters (the title bar)
    # reads as nothing that way and as its word in block mode.
    return _tesseract_psm(image, lang, '11') or _tesseract_psm(image, lang, '6')


def _tesseract_psm(image, lang, psm):
    # One thread: tesseract's own threads spin and make a read on a busy
    # 2-core machine take many seconds instead of a fraction of one.
    r = subprocess.run(['tesseract', 'stdin', 'stdout', '-l', lang, '--psm', psm, 'tsv'],
                       input=_png(image), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60,
                       env=dict(os.environ, OMP_THREAD_LIMIT='1'))
    rows = r.stdout.decode('utf-8', 'replace').splitlines()
    out = []
    for row in rows[1:]:
        f = row.split('\t')
        if len(f) < 12 or not f[11].strip():
            continue
        out.append((f[11].strip(), int(f[6]), int(f[7]), int(f[8]), int(f[9]), float(f[10])))
    return out


def _png(image):
    import io
    buf = io.BytesIO()
    image.save(buf, 'PNG')
    return buf.getvalue()


def words(screen, box=None, lang='eng', scales=(3, 4), enough=None, stop=None):
    """Words shown in box=(x, y, w, h) of the RGB screenshot, in screen
    coordinates. Dark-on-light and light-on-dark text are both read, each at
    two enlargements (tesseract's page layout sometimes drops a whole line
    at one and reads it at the other); a word read twice is kept once.
    Each reading starts a tesseract of its own, the costliest part of a
    journey: with enough (a test of the words found so far) the readings
    stop as soon as it holds.

    screen may also be a function that takes a screenshot now: a reading
    takes seconds on a loaded machine, and when the box changed meanwhile
    (what a wait waits for has appeared) the readings start over on the new
    pixels instead of finishing on the stale ones. stop (a test of something
    other than the screen, say a message the receiver got) also ends the
    readings early: a wait for either has its answer."""
    look = screen if callable(screen) else None
    ox, oy = (max(0, box[0]), max(0, box[1])) if box else (0, 0)
    part = _part(look() if look else screen, box)
    passes = [(scale, inverted) for scale in scales for inverted in (False, True)]
    found, done, restarts = [], 0, 0
    while done < len(passes):
        scale, inverted = passes[done]
        for text, x, y, w, h, conf in _reading(part, scale, inverted, lang):
            word = Word(text, ox + x, oy + y, w, h, conf)
            if not any(abs(o.x - word.x) < 4 and abs(o.y - word.y) < 4 for o in found):
                found.append(word)
        if (enough and enough(found)) or (stop and stop()):
            return found
        done += 1
        if look and done < len(passes) and restarts < _RESTARTS:
            now = _part(look(), box)
            if now.shape != part.shape or np.count_nonzero((now != part).any(axis=2)) >= _CHANGED:
                part, found, done = now, [], 0
                restarts += 1
    return found


# What starts the readings over: a change of this many pixels, more than a
# blinking caret or the receiver list's turning refresh sign, less than a
# line of text that appears; and at most this many times per reading.
_CHANGED = 500
_RESTARTS = 2


def _part(screen, box):
    if not box:
        return screen
    ox, oy = max(0, box[0]), max(0, box[1])
    return screen[oy:oy + box[3], ox:ox + box[2]]


# Readings of pixels read before, by their digest: a wait that looks at an
# unchanged screen again, or another phrase looked for on the same screen,
# costs no tesseract. tesseract gives the same words for the same pixels.
_readings = collections.OrderedDict()


def _reading(part, scale, inverted, lang):
    """Words of one reading, (text, x, y, w, h, conf) in the part's own
    pixels, confident ones only."""
    key = (hashlib.blake2b(np.ascontiguousarray(part).data, digest_size=16).hexdigest(), part.shape, scale,
           inverted, lang)
    if key in _readings:
        _readings.move_to_end(key)
        return _readings[key]
    gray = Image.fromarray(part).convert('L')
    gray = gray.resize((gray.width * scale, gray.height * scale), Image.LANCZOS)
    if inverted:
        gray = ImageOps.invert(gray)
    out = [(text, x // scale, y // scale, w // scale, h // scale, conf)
           for text, x, y, w, h, conf in _tesseract(gray, lang) if conf >= 30]
    _readings[key] = out
    while len(_readings) > 256:
        _readings.popitem(last=False)
    return out


def text(screen, box=None, lang='eng', enough=None):
    """All words of box joined by spaces, top to bottom, left to right; with
    enough (a test of that text) read only until it holds."""
    join = lambda ws: ' '.join(w.text for w in _reading_order(ws))
    return join(words(screen, box, lang, enough=enough and (lambda ws: enough(join(ws)))))


def _reading_order(ws):
    """Words in lines (by vertical overlap), each line left to right."""
    lines = []
    for w in sorted(ws, key=lambda w: w.y + w.h / 2):
        mid = w.y + w.h / 2
        for line in lines:
            if abs(line[0] - mid) <= max(4, w.h / 2):
                line[1].append(w)
                break
        else:
            lines.append([mid, [w]])
    return [w for _, line in lines for w in sorted(line, key=lambda w: w.x)]


def _norm(s):
    return re.sub(r'[^0-9a-z.]', '', s.lower())


def find(screen, phrase, box=None, lang='eng', stop=None):
    """Centre of the first place where the words of phrase are shown one
    after the other on a line (the last one maybe run on into more text), or
    None."""
    want = [_norm(p) for p in phrase.split() if _norm(p)]
    # In a box of a few lines, a third enlargement, read only while the
    # phrase is not found: small grey text (an address beside a name) was
    # read at one of the three with its line dropped at the others. A whole
    # window at that size costs a loaded machine seconds per reading.
    scales = (3, 4, 5) if box and box[2] * box[3] <= _SMALL_BOX else (3, 4)
    return _find_in(words(screen, box, lang, scales, enough=lambda ws: _find_in(ws, want), stop=stop), want)


_SMALL_BOX = 150000  # pixels: a strip of a window, not a page


def _find_in(ws, want):
    lines = {}
    for w in ws:
        lines.setdefault((w.y + w.h // 2) // 10, []).append(w)
    for key in sorted(lines):
        line = sorted(lines[key] + lines.get(key + 1, []), key=lambda w: w.x)
        norms = [_norm(w.text) for w in line]
        n = len(want)
        for i in range(len(line) - n + 1):
            # The last word may run on into what follows it ("version:1.0").
            if norms[i:i + n - 1] == want[:-1] and norms[i + n - 1].startswith(want[-1]):
                first, last = line[i], line[i + len(want) - 1]
                return ((first.x + last.x + last.w) // 2, (first.y + last.y + last.h) // 2)
    return None


def contains(screen, phrase, box=None, lang='eng'):
    """True when the words of phrase are read in box (in order, maybe with
    other words read between them)."""
    return read_contains(text(screen, box, lang, enough=lambda t: read_contains(t, phrase)), phrase)


def read_contains(read, phrase):
    """True when the words of phrase are in read (text() of a screen)."""
    want = [_norm(p) for p in phrase.split() if _norm(p)]
    return ''.join(want) in _norm(read)
