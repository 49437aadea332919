#!/usr/bin/python3
"""Makes the skin's font: one face of a CJK OpenType collection, cut down to
the characters the program shows, with TrueType outlines, named as the face
the skin's fonts ask for, and its licence beside it.

  tools/skin_font.py --source NotoSansCJK-Regular.ttc --face "Noto Sans CJK SC"
                     --copyright debian/copyright [--latin NotoSans-Regular.ttf]
                     --out fonts/X.ttf --licence fonts/OFL.txt [--cache DIR] TEXT_FILE...

Every character of the text files (language strings, layouts) is kept, with
the Latin, Greek and Cyrillic letters the face has, common punctuation and
the everyday CJK characters of names the program shows (see common_cjk). The
Hungarian double-acute letters the face lacks are built from the acute ones;
other Latin, Greek and Cyrillic letters it lacks are taken from --latin
(Noto Sans, of the same licence and nearly the same letter heights).
GDI+ takes TrueType outlines only, so the CFF outlines are converted.
With --cache, a font cut before from the same inputs (this script, the
faces, the copyright and the text files) is copied from DIR instead of cut
again: the 32-bit and the 64-bit build of a machine cut the same one, and a
cut takes half a minute of CPU.
Needs Debian's python3-fonttools.
"""
import argparse
import hashlib
import os
import shutil
import sys

from fontTools import subset
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.recordingPen import DecomposingRecordingPen, RecordingPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, TTFont, newTable

# The face the skin's fonts name (global.xml); the renderer looks the memory
# font up by it. A name of its own: the font is a modified version, and it
# must not pass for a face the system may have.
FAMILY = 'Vazedu Sans'
POSTSCRIPT = 'VazeduSansCJK-Regular'

# Latin (with Extended-A, -B and Additional), Greek, Cyrillic, punctuation,
# CJK symbols, kana and the full-width forms; only what the face has is kept.
RANGES = [(0x20, 0x7e), (0xa0, 0x24f), (0x1e00, 0x1eff), (0x370, 0x3ff), (0x400, 0x52f),
          (0x2010, 0x2027), (0x2030, 0x203a), (0x20ac, 0x20ac), (0x2190, 0x2193), (0x3000, 0x30ff),
          (0xff01, 0xff5e)]

# Punctuation of Latin text the CJK face draws full-width (its quotes sit at
# the left or right of an em): taken from --latin where given, so that
# "Anna’s iPhone" reads as one word. The ellipsis ends names cut to fit.
LATIN_PUNCTUATION = tuple(range(0x2018, 0x201e)) + (0x2026,)

# The CJK face's quotation marks, kept at private code points when the
# Latin ones take their own.
FULL_WIDTH_QUOTES = {0x2018: 0xE018, 0x2019: 0xE019, 0x201C: 0xE01C, 0x201D: 0xE01D}

# Joyo kanji whose official form JIS X 0208 lacks (its simpler forms are in it).
JOYO_OUTSIDE_JIS = (0x5861, 0x525D, 0x9830, 0x20B9F)

# Double-acute letter: (the acute letter it is built from, the plain letter).
DOUBLE_ACUTE = {0x150: (0xd3, 0x4f), 0x151: (0xf3, 0x6f), 0x170: (0xda, 0x55), 0x171: (0xfa, 0x75)}

MAX_ERROR = 1.0  # font units, of the quadratic approximation


def common_cjk():
    """The characters of everyday names the program shows but does not know
    beforehand (receivers' and senders' names): the hanzi of GB 2312 (levels
    1 and 2), the kana and kanji of JIS X 0208 (levels 1 and 2, which hold
    the joyo kanji but the four added by hand) and the Hangul syllables of
    KS X 1001, read off Python's codecs of those sets. Rarer characters are
    drawn with the system's fonts."""
    chars = set(JOYO_OUTSIDE_JIS)
    for codec, rows in (('gb2312', range(0xb0, 0xf8)),
                        ('euc_jp', [0xa4, 0xa5] + list(range(0xb0, 0xf5))),
                        ('euc_kr', range(0xb0, 0xc9))):
        for row in rows:
            for cell in range(0xa1, 0xff):
                try:
                    chars.update(ord(c) for c in bytes((row, cell)).decode(codec))
                except UnicodeDecodeError:
                    pass
    return chars


def wanted_characters(paths):
    chars = common_cjk()
    for first, last in RANGES:
        chars.update(range(first, last + 1))
    for path in paths:
        with open(path, encoding='utf-8-sig') as f:
            chars.update(ord(c) for c in f.read() if ord(c) >= 0x20)
    return chars


def load_face(source, family):
    for font in TTCollection(source).fonts:
        if font['name'].getDebugName(1) == family:
            return font
    sys.exit(f'{source}: no face named {family}')


def contours(recording):
    """Splits recorded drawing operations into contours."""
    out, current = [], []
    for op in recording.value:
        current.append(op)
        if op[0] in ('closePath', 'endPath'):
            out.append(current)
            current = []
    return out


def bounds(ops, glyphset):
    pen = BoundsPen(glyphset)
    for name, args in ops:
        getattr(pen, name)(*args)
    return pen.bounds


def replay(ops, pen, dx=0):
    target = TransformPen(pen, (1, 0, 0, 1, dx, 0)) if dx else pen
    for name, args in ops:
        getattr(target, name)(*args)


def double_acute(font, glyphset, acute_letter, plain_letter, pen):
    """Draws the plain letter with the acute of acute_letter twice, side by side."""
    cmap = font.getBestCmap()
    plain_top = glyphset[cmap[plain_letter]]
    top_pen = BoundsPen(glyphset)
    plain_top.draw(top_pen)
    plain_y_max = top_pen.bounds[3]
    recording = RecordingPen()
    glyphset[cmap[acute_letter]].draw(recording)
    body, marks = [], []
    for ops in contours(recording):
        box = bounds(ops, glyphset)
        (marks if box and box[1] >= plain_y_max - 5 else body).append(ops)
    if not marks:
        return False
    left = min(bounds(ops, glyphset)[0] for ops in marks)
    right = max(bounds(ops, glyphset)[2] for ops in marks)
    shift = (right - left) * 0.5
    for ops in body:
        replay(ops, pen)
    for ops in marks:
        replay(ops, pen, -shift)
        replay(ops, pen, shift)
    return True


def to_truetype(font, extra):
    """Replaces the CFF outlines by quadratic glyf ones; extra maps new glyph
    names to (a drawing function, the glyph whose metrics they take or their
    own (advance, left side bearing))."""
    glyphset = font.getGlyphSet()
    order = font.getGlyphOrder()
    glyphs = {}
    for name in order:
        pen = TTGlyphPen(None)
        glyphset[name].draw(Cu2QuPen(pen, MAX_ERROR, reverse_direction=True))
        glyphs[name] = pen.glyph()
    new_names = []
    for name, (draw, metrics_of) in extra.items():
        pen = TTGlyphPen(None)
        if not draw(glyphset, Cu2QuPen(pen, MAX_ERROR, reverse_direction=True)):
            continue
        glyphs[name] = pen.glyph()
        if isinstance(metrics_of, tuple):
            font['hmtx'][name] = metrics_of
            if 'vmtx' in font:
                font['vmtx'][name] = font['vmtx']['.notdef']
        else:
            font['hmtx'][name] = font['hmtx'][metrics_of]
            if 'vmtx' in font:
                font['vmtx'][name] = font['vmtx'][metrics_of]
        new_names.append(name)

    font.setGlyphOrder(order + new_names)
    glyf = newTable('glyf')
    glyf.glyphOrder = order + new_names
    glyf.glyphs = glyphs
    font['glyf'] = glyf
    font['loca'] = newTable('loca')
    for tag in ('CFF ', 'VORG'):
        if tag in font:
            del font[tag]
    maxp = font['maxp']
    maxp.tableVersion = 0x00010000
    for field in ('maxZones', 'maxTwilightPoints', 'maxStorage', 'maxFunctionDefs',
                  'maxInstructionDefs', 'maxStackElements', 'maxSizeOfInstructions',
                  'maxComponentElements', 'maxComponentDepth', 'maxPoints', 'maxContours',
                  'maxCompositePoints', 'maxCompositeContours'):
        setattr(maxp, field, 0)
    maxp.maxZones = 1
    font['head'].glyphDataFormat = 0
    post = font['post']
    post.formatType = 3.0
    post.extraNames = []
    post.mapping = {}
    gasp = newTable('gasp')
    gasp.gaspRange = {0xFFFF: 0x000F}  # smooth at every size: there are no hints
    font['gasp'] = gasp
    font.sfntVersion = '\x00\x01\x00\x00'
    return new_names


def rename(font):
    name = font['name']
    version = name.getDebugName(5) or ''
    kept = [r for r in name.names if r.nameID in (0, 2, 7, 8, 9, 11, 12, 13, 14)]
    name.names = kept
    for lang in (0x409, 0x804):
        name.setName(FAMILY, 1, 3, 1, lang)
        name.setName(FAMILY, 4, 3, 1, lang)
    name.setName('Regular', 2, 3, 1, 0x409)
    name.setName(POSTSCRIPT, 3, 3, 1, 0x409)
    name.setName(version + '; cut for Vazedu', 5, 3, 1, 0x409)
    name.setName(POSTSCRIPT, 6, 3, 1, 0x409)


def latin_letters(latin_path, wanted, have):
    """Glyphs of the Latin face for the wanted characters the CJK face lacks
    (within RANGES) and for its LATIN_PUNCTUATION: {code: (drawing function,
    (advance, lsb))}."""
    latin = TTFont(latin_path)
    cmap = latin.getBestCmap()
    glyphset = latin.getGlyphSet()
    out = {}
    for code in sorted((wanted - have) | set(LATIN_PUNCTUATION)):
        if code not in cmap or code in DOUBLE_ACUTE or not any(a <= code <= b for a, b in RANGES):
            continue
        name = cmap[code]

        def draw(_target, pen, name=name):
            recording = DecomposingRecordingPen(glyphset)
            glyphset[name].draw(recording)
            recording.replay(pen)
            return True

        out[code] = (draw, tuple(latin['hmtx'][name]))
    return out


def licence_text(font, source, copyright_path, latin_note=None):
    """The face's copyright line and the SIL Open Font License as Debian
    ships it (the "License: SIL-1.1" paragraph of the copyright file)."""
    lines, inside = [], False
    with open(copyright_path, encoding='utf-8') as f:
        for line in f:
            if line.startswith('License: SIL-1.1'):
                inside = True
                continue
            if inside:
                if not line.startswith(' '):
                    if lines:
                        break
                    inside = False  # the "Files:" stanza's licence line
                    continue
                text = line[1:].rstrip('\n')
                lines.append('' if text == '.' else text)
    if not lines:
        sys.exit(f'{copyright_path}: no SIL-1.1 licence paragraph')
    head = [
        f'{FAMILY} ({POSTSCRIPT}) is a Modified Version of {source}:',
        'a subset of its glyphs with TrueType outlines and another name,',
        'with the Hungarian double-acute letters built from its acute ones.',
    ] + ([latin_note] if latin_note else []) + [
        '',
        font['name'].getDebugName(0) or '',
        '',
    ]
    return '\n'.join(head + lines) + '\n'


def input_key(args):
    """What the cut depends on: this script and every input's bytes."""
    key = hashlib.sha256()
    for name in [__file__, args.source, args.copyright, args.latin or os.devnull] + args.texts:
        part = hashlib.sha256()
        with open(name, 'rb') as f:
            for block in iter(lambda: f.read(1 << 20), b''):
                part.update(block)
        key.update(part.digest())
    key.update(args.face.encode('utf-8'))
    return key.hexdigest()


def copy_pair(font_from, licence_from, font_to, licence_to):
    """Copies both files, each through a temporary name, so that a reader
    never finds half a file."""
    for source, target in ((font_from, font_to), (licence_from, licence_to)):
        part = '%s.%d.part' % (target, os.getpid())
        shutil.copyfile(source, part)
        os.replace(part, target)


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--source', required=True)
    p.add_argument('--face', default='Noto Sans CJK SC')
    p.add_argument('--copyright', required=True)
    p.add_argument('--latin', help='Noto Sans, for the Latin, Greek and Cyrillic letters the face lacks')
    p.add_argument('--out', required=True)
    p.add_argument('--licence', required=True)
    p.add_argument('--cache', help='folder of fonts cut before, by their inputs')
    p.add_argument('texts', nargs='*')
    args = p.parse_args()

    kept = None
    if args.cache:
        kept = os.path.join(args.cache, input_key(args))
        kept_font, kept_licence = os.path.join(kept, 'font.ttf'), os.path.join(kept, 'licence.txt')
        if os.path.isfile(kept_font) and os.path.isfile(kept_licence):
            copy_pair(kept_font, kept_licence, args.out, args.licence)
            return
    cut(args)
    if kept:
        os.makedirs(kept, exist_ok=True)
        copy_pair(args.out, args.licence, kept_font, kept_licence)


def cut(args):
    font = load_face(args.source, args.face)
    available = set(font.getBestCmap())
    chars = wanted_characters(args.texts)
    missing = sorted(c for c in chars - available if c not in DOUBLE_ACUTE and c > 0x7e)
    keep = (chars & available) | {c for pair in DOUBLE_ACUTE.values() for c in pair}

    options = subset.Options()
    options.name_IDs = ['*']
    options.name_languages = ['*']
    options.notdef_outline = True
    options.hinting = False
    options.desubroutinize = True
    options.layout_features = ['kern', 'liga', 'ccmp', 'locl', 'vert', 'vrt2', 'palt', 'halt']
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=keep)
    subsetter.subset(font)

    cmap_of = dict(font.getBestCmap())  # a copy: the loop below changes the tables
    extra = {}
    for code, (acute, plain) in DOUBLE_ACUTE.items():
        if code in available:
            continue

        def draw(glyphset, pen, acute=acute, plain=plain):
            return double_acute(font, glyphset, acute, plain, pen)

        extra[f'uni{code:04X}'] = (draw, cmap_of[plain])
    latin = latin_letters(args.latin, chars, available) if args.latin else {}
    for code, entry in latin.items():
        # A name of its own: the face's glyph of a punctuation mark stays.
        extra[f'uni{code:04X}.latn'] = entry
    added = to_truetype(font, extra)
    for table in font['cmap'].tables:
        if table.isUnicode():
            for name in added:
                table.cmap[int(name[3:7], 16)] = name
            # The face's own full-width quotes, which Chinese and Japanese
            # texts use (the program maps their quotes there).
            for code, private in FULL_WIDTH_QUOTES.items():
                if code in cmap_of:
                    table.cmap[private] = cmap_of[code]
    rename(font)
    font.save(args.out)
    with open(args.licence, 'w', encoding='utf-8') as f:
        note = None
        if latin:
            note = ('It also holds the Latin, Greek and Cyrillic letters the face lacks and the\n'
                    'Latin quotation marks and ellipsis, taken from Noto Sans (%s; SIL Open\n'
                    'Font License 1.1, as below).'
                    % TTFont(args.latin)['name'].getDebugName(0))
        f.write(licence_text(font, args.face, args.copyright, note))
    unknown = [f'U+{c:04X}' for c in missing if not any(a <= c <= b for a, b in RANGES)]
    if unknown:
        print('skin font: the face has no glyph for ' + ' '.join(unknown), file=sys.stderr)


if __name__ == '__main__':
    main()
