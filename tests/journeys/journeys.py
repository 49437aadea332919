#!/usr/bin/python3
"""Journeys: the built Vantalo.exe driven from outside, as a user does, with
the fake receiver program as its peer in another network namespace.

  journeys.py --exe Vantalo.exe --receiver vz_receiver_tool.exe --out DIR NAME

Each journey saves its screenshots under DIR/NAME/shots and prints that
folder when it fails. The test only clicks and types on the X display and
judges screen pixels, window titles and places, files on disk and the bytes
the receiver got."""
import argparse
import faulthandler
import os
import shutil
import signal
import subprocess
import sys
import threading
import time
import traceback

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
import link  # noqa: E402
import link_lag  # noqa: E402
import ocr  # noqa: E402
import skin  # noqa: E402
import system_sound  # noqa: E402
import update  # noqa: E402
import duplication  # noqa: E402
from desktop import Desktop, Window  # noqa: E402

TITLE = '^Vazedu$'
# How long a journey waits for the main window after the program's start.
# How soon a user sees it is the start-up bench's figure (first paint 0.48 s
# on an idle machine); with the whole suite running on every core, a loaded
# run showed it 10 to 15 s after the start, so a journey judges that it
# comes, not how fast.
MAIN_WINDOW_WITHIN_S = 30
# The most of the waits for a processor left out of that: the wait stays
# bounded however starved the machine.
MAIN_WINDOW_HELD_AT_MOST_S = 60
RECEIVER_NAME = 'Meeting Room'


def receiver_line(window):
    """The casting page's line of the receiver's name and address, right of
    its icon (which ends 86 pixels in): with the name line empty, as a failed
    run showed it, tesseract took the short address beside the icon for part
    of the icon's picture and read neither."""
    return (92, 60, window.w - 92, 120)


# A receiver whose discovery service answers from a socket of its own, not
# from its control port 6666.
OTHER_REPLY_PORT = 16666

# How soon after the release of the casting-code prompt's OK the program
# checks the code and starts the cast. Measured on 8 cores at load 15 to 18:
# 2 to 43 ms; on 2 cores at load 14: 12 to 126 ms; before input went ahead
# of paints, 196 to 248 ms (the click waited for the OK button's hover fade).
OK_TO_CODE_CHECK_MS = 150

# Message numbers of the receiver protocol, as the receiver knows them.
TYPE_VIDEO_FRAME = 8194
TYPE_AUDIO_FRAME = 8195
TYPE_MIRROR_STOP = 8199
TYPE_MIRROR_START = 8203
TYPE_AUDIO_FORMAT = 8204
TYPE_AES_KEY = 36868
TYPE_CLIENT_INFO = 16
TYPE_FILE_PUSH = 8460
TYPE_FILE_SHARE_REFUSE = 36872
TYPE_FILE_SHARE_RESULT = 36873
TYPE_TV_MIRROR_START = 8
TYPE_EDITION = 36864
TYPE_IS_SPEAKER = 4101
TOUCH_DOWN, TOUCH_UP = 16392, 16394
TYPE_KEY_EVENT = 16385
TYPE_KEY_BACK = 28680
TYPE_ANNOTATION = 28672
TYPE_ANNOTATION_DOWN = 28674


class JourneyFailed(Exception):
    pass


class Journey:
    def __init__(self, args, name):
        self.args = args
        self.name = name
        self.folder = os.path.join(args.out, name)
        self.shots = os.path.join(self.folder, 'shots')
        self.desk = Desktop()
        self.program = None
        self.count = 0
        self.t0 = time.monotonic()
        self.ok_clicked_ms = None

    # --- set-up
    def start(self, args=('--soft',), env=None, silent=False, receiver=True, answer_from=None,
              receiver_name=RECEIVER_NAME, prepare=None, receiver_args=()):
        self.program = harness.Program(self.args.exe, self.args.receiver if receiver else None,
                                       self.folder, args=args, env=env, receiver_name=receiver_name,
                                       receiver_silent=silent, receiver_answer_from=answer_from,
                                       receiver_args=receiver_args, prepare=prepare).start()
        os.makedirs(self.shots, exist_ok=True)
        return self.program

    @property
    def receiver(self):
        return self.program.receiver

    # --- judging
    def check(self, condition, what):
        if not condition:
            self.shot('failed')
            raise JourneyFailed(what)
        print('ok   %5.1fs  %s' % (time.monotonic() - self.t0, what), flush=True)

    def shot(self, label, window=None, screen=None):
        """Saves a screenshot (the one given, or one taken now)."""
        self.count += 1
        if screen is None:
            screen = self.desk.screenshot(window.box if window else None)
        path = os.path.join(self.shots, '%02d-%s.png' % (self.count, label))
        self.desk.save(screen, path)
        return path

    def main_window(self, timeout=MAIN_WINDOW_WITHIN_S):
        # The time counts from the program's start, not from the namespaces
        # and the fresh Wine prefix a run sets up first (slow on a loaded or
        # small machine), and leaves out the time the window's way (the
        # program's threads, its Wine server's, the X server's) waited,
        # ready, for a processor: that is the machine's, not the program's.
        deadline = time.monotonic() + 60
        while self.program and not self.program.program_pids() and time.monotonic() < deadline:
            time.sleep(0.1)
        waits = link_lag.ThreadWaits(link_lag.ThreadWaits.on_the_way(self)).start() if self.program else None
        pids = waits.groups['program'] if waits else []
        began = time.time()
        held = 0.0
        try:
            # The waits are added up only once the time without them is
            # over: a window that comes in time costs one sum, for the note.
            while True:
                w = self.desk.wait_window(TITLE, max(0.0, began + timeout + held - time.time()),
                                          min_size=(400, 300))
                if w is not None or not waits:
                    break
                more = min(waits.held(began * 1000, time.time() * 1000) / 1000, MAIN_WINDOW_HELD_AT_MOST_S)
                if more <= held:
                    break
                held = more
        finally:
            if waits:
                waits.stop()
        waited = time.time() - began
        if waits and not held:  # told, for a window that came in time
            held = min(waits.held(began * 1000, (began + waited) * 1000) / 1000, MAIN_WINDOW_HELD_AT_MOST_S)
        if not pids:
            print('note: no process of the program 60 s into its start (the namespaces and the prefix\'s '
                  'boot before it); then %.1f s for its window, %.1f s of it waits for a processor'
                  % (waited, held), flush=True)
        elif held >= 1 or w is None:
            print('note: %s %.1f s after the program\'s start, %.1f s of it waits for a processor'
                  % ('the main window came' if w else 'no main window', waited, held), flush=True)
        self.check(w is not None, 'the main window "Vazedu" is shown')
        return w

    def screen(self, window):
        """Screenshot of the window (array) with the window's own coordinates."""
        return self.desk.screenshot(window.box)

    def wait_for(self, predicate, timeout, step=0.2):
        # The last look starts after the deadline: a look (a screenshot and a
        # screen read) can take seconds on a busy machine, and one that began
        # before the program had its whole time must not decide.
        end = time.monotonic() + timeout
        while True:
            began = time.monotonic()
            r = predicate()
            if r or began >= end:
                return r
            time.sleep(step)

    def wait_text(self, window, phrase, timeout, box=None, lang='eng', stop=None):
        """Centre (screen coordinates) of phrase in the window within timeout,
        or None (at once when stop, a test of something else, holds)."""
        def look():
            w = self.desk.windows(TITLE)
            win = next((x for x in w if x.id == window.id), window)
            where = ocr.find(lambda: self.screen(win), phrase, box, lang, stop)
            return (where[0] + win.x, where[1] + win.y) if where else None
        return self.wait_for(look, timeout, step=0.3)

    def click_text(self, window, phrase, timeout=5, box=None):
        where = self.wait_text(window, phrase, timeout, box)
        self.check(where is not None, '"%s" is shown' % phrase)
        self.desk.click(*where)

    def find_picture(self, window, picture, timeout=5, region=None, on=None):
        def look():
            found = skin.find_picture(self.screen(window), picture, region, on=on)
            return (found[0][0] + window.x, found[0][1] + window.y) if found else None
        return self.wait_for(look, timeout)

    def click_picture(self, window, picture, timeout=5, region=None, what=None, on=None):
        where = self.find_picture(window, picture, timeout, region, on)
        self.check(where is not None, what or 'the %s button is shown' % picture)
        self.desk.click(*where)
        return where

    def describe_screen(self):
        """Prints what was there when the journey failed: the program's
        process, every named window (shown or hidden, with its place) and
        the pointer, so that a window that went away tells how."""
        print('program: %s' % (self.program.state() if self.program else 'not started'), flush=True)
        try:
            lines = self.desk.window_list()
        except Exception as e:  # the evidence must not hide the failure
            lines = ['(no window list: %s)' % e]
        print('windows:\n' + '\n'.join('  ' + line for line in lines), flush=True)
        self.describe_pixels()
        # A window left unpainted can be a program that Wine no longer
        # wakes: the kernel waits of its threads tell one from a slow one.
        pids = self.program.program_pids() if self.program else []
        if pids:
            try:
                dump = subprocess.run([os.path.join(harness.REPO, 'tools', 'slot-dump.sh'), '--process'] +
                                      [str(p) for p in pids], capture_output=True, text=True,
                                      timeout=90).stdout
            except (OSError, subprocess.SubprocessError) as e:
                dump = '(no dump: %s)' % e
            print('threads of the program:\n' + dump, flush=True)

    def describe_pixels(self):
        """For each shown main window, what it holds against what the screen
        shows at its place: a window left black with a picture in it is the
        display's fault, one with none in it the program's (or its drawing
        never reached the window)."""
        try:
            windows = self.desk.windows(TITLE)
        except Exception as e:  # the evidence must not hide the failure
            print('(no pixels: %s)' % e, flush=True)
            return
        for w in windows:
            own = self.desk.window_pixels(w)
            screen = self.desk.screenshot(w.box)
            if own is None:
                print('window %s: its own pixels cannot be read' % w.id, flush=True)
                continue
            held, alpha, shown = float(own[:, :, :3].mean()), float(own[:, :, 3].mean()), float(screen.mean())
            print('window %s: holds pixels of mean %.1f (alpha %.1f); the screen shows mean %.1f there' % (
                w.id, held, alpha, shown), flush=True)
            # What a user reads there tells which page or state it was in.
            try:
                print('  reads: %s' % ocr.text(screen)[:400], flush=True)
            except Exception as e:  # the evidence must not hide the failure
                print('  (no reading: %s)' % e, flush=True)
            if held < 1 and alpha >= 1:
                # A layered window's alpha comes from its shape alone, which
                # Wine sets from the picture's alpha on its own: the pictures
                # went up, and their colour never reached the X window (see
                # docs/wine-stalls.md, the X window made with the first one).
                print('  the window has its shape but no colour: its pictures did not reach the X window',
                      flush=True)
            elif held < 1:
                print('  the window holds no picture: none was put up, or it did not reach the window', flush=True)
            elif shown < 1:
                print('  the window holds a picture the screen does not show', flush=True)

    def finish(self):
        if self.program:
            self.program.stop()
        self.desk.close()

    # --- steps several journeys share
    def connect_from_list(self, window):
        """Waits for the receiver in the list and clicks it; returns once the
        casting page shows the receiver's name."""
        # The name alone is no list: a casting page still shown (the one
        # just left, on a busy machine) shows it too. Its row's button is.
        found = []

        def listed():
            where = self.wait_text(window, RECEIVER_NAME, 0)
            found[:] = [where, where and self.row_button(window, where)]
            return found[1]
        self.wait_for(listed, 8, step=0.3)
        where, button = found or (None, None)
        self.check(where is not None, 'the receiver "%s" is listed' % RECEIVER_NAME)
        self.check(button is not None, 'the receiver\'s row shows its Connect button')
        self.desk.click(*button)
        self.check(self.receiver.wait_type(TYPE_CLIENT_INFO, 10), 'the receiver gets the client information')
        page = self.wait_text(window, harness.RECEIVER_ADDRESS, 10, box=receiver_line(window))
        self.shot('casting-page', window)
        self.check(page is not None, 'the casting page shows the receiver\'s address %s' % harness.RECEIVER_ADDRESS)

    def announce_edition(self):
        """The receiver tells its edition, as one that casts windows and
        casts back does (a receiver that tells none is offered neither)."""
        self.receiver.command('send %d 00000004' % TYPE_EDITION)
        self.check(self.receiver.wait_command_done(), 'the receiver announces its edition')

    def answer_code_prompt(self, window, code=None, started=1):
        """A receiver that announced a casting code asks for it on the first
        cast from the list, as the receiver shows it on its screen: type it
        (the receiver's own, unless `code`) and confirm. The OK click's
        release is kept in ok_clicked_ms (ms since 1970)."""
        def cast_started():
            return self.receiver.types().count(TYPE_MIRROR_START) >= started

        def prompt_or_start():
            if cast_started():
                return 'started'
            # The tail of the hint: the page's pictures around it can garble
            # its start. A read that a cast started meanwhile ends at once.
            return self.wait_text(window, 'enter the pin code', 0, stop=cast_started)
        found = self.wait_for(prompt_or_start, 10, step=0.3)
        if found == 'started':
            return False
        self.check(found is not None, 'the casting-code prompt is shown')
        self.shot('code-prompt', window)
        self.desk.click(*found)
        self.desk.type_text(code or self.receiver.code())
        below = (found[0] - window.x - 200, found[1] - window.y + 20, 400, 70)
        cancel = self.wait_text(window, 'Cancel', 3, box=below)
        ok = cancel and self.row_button(window, cancel)
        self.check(bool(ok), 'the prompt shows its OK button beside Cancel')
        self.ok_clicked_ms = self.desk.timed_click(*ok)
        return True

    def button_below(self, window, where, width=300, depth=200):
        """Centre (screen) of the blue button under the text at `where`
        (screen), as a message box shows its OK, or None."""
        x0, y0 = where[0] - window.x - width // 2, where[1] - window.y + 10
        part = self.screen(window)[max(0, y0):y0 + depth, max(0, x0):x0 + width]
        blue = np.abs(part.astype(np.int16) - np.array(skin.BK_BLUE)).sum(axis=2) <= 40
        ys, xs = np.nonzero(blue)
        if len(ys) < 50:
            return None
        return (window.x + max(0, x0) + int(xs.mean()), window.y + max(0, y0) + int(ys.mean()))

    def row_button(self, window, where):
        """Centre (screen) of the first blue button right of the point `where`
        (screen) on its row (a list row's Connect button, a dialog's OK beside
        Cancel), or None."""
        top = where[1] - window.y - 25
        left = where[0] - window.x
        band = self.screen(window)[max(0, top):top + 50]
        blue = np.abs(band.astype(np.int16) - np.array(skin.BK_BLUE)).sum(axis=2) <= 40
        cols = [c for c in np.nonzero(blue.sum(axis=0) >= 10)[0] if c > left]
        if not cols:
            return None
        end = cols[0]
        while end + 1 in cols:
            end += 1
        rows = np.nonzero(blue[:, cols[0]:end + 1].any(axis=1))[0]
        return (window.x + (cols[0] + end) // 2, window.y + max(0, top) + (rows[0] + rows[-1]) // 2)

    def start_desktop_cast(self, window):
        self.click_text(window, 'One-click Casting')
        self.answer_code_prompt(window)
        self.check(self.receiver.wait_type(TYPE_MIRROR_START, 15), 'the receiver gets TYPE_MIRROR_START')
        self.check(self.receiver.wait_type(TYPE_VIDEO_FRAME, 15, count=10), 'the receiver gets pictures')


def read_pairs(path, key):
    """(key(first word), float(second word)) of each two-word line, in file
    order: the program's trace (phase, ms since 1970, base/startup_trace.h)
    or the receiver's arrivals (message type, ms)."""
    out = []
    try:
        with open(path) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 2:
                    out.append((key(parts[0]), float(parts[1])))
    except FileNotFoundError:
        pass
    return out


def trace_env(path):
    """The environment that makes the program write its phases to path."""
    return {'VZ_STARTUP_TRACE': harness.windows_path(path)}


def decoded_pictures(path, folder, count=5):
    """Decodes the receiver's elementary stream with ffmpeg; returns PNG paths
    of the last pictures. The cast still grows the file, faster than a loaded
    machine decodes it: the stream as it stands now is decoded, every picture
    of it, and only the last ones are written out."""
    os.makedirs(folder, exist_ok=True)
    for f in os.listdir(folder):
        os.remove(os.path.join(folder, f))
    snapshot = os.path.join(folder, 'stream.h264')
    with open(path, 'rb') as src:
        data = src.read()
    with open(snapshot, 'wb') as dst:
        dst.write(data)
    probe = subprocess.run(['ffprobe', '-v', 'error', '-f', 'h264', '-select_streams', 'v:0', '-count_packets',
                            '-show_entries', 'stream=nb_read_packets', '-of', 'csv=p=0', snapshot],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    packets = int(probe.stdout.decode().strip() or 0)
    r = subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'h264', '-i', snapshot, '-vsync', '0',
                        '-vf', 'select=gte(n\\,%d)' % max(0, packets - count - 2),
                        os.path.join(folder, 'p%05d.png')], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=120)
    pics = sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith('.png'))
    return pics[-count:], r.stderr.decode('utf-8', 'replace') + probe.stderr.decode('utf-8', 'replace')


PATTERN_TITLE = 'Journey pattern'


def show_pattern_window(desk, x=200, y=150, w=360, h=240):
    """A plain X window of flat colour cells outside the program (the
    pattern the decoded pictures are searched for). Returns the process."""
    code = r'''
import sys, tkinter as tk
root = tk.Tk(); root.title(sys.argv[1]); root.geometry('%sx%s+%s+%s' % tuple(sys.argv[2:6]))
c = tk.Canvas(root, highlightthickness=0); c.pack(fill='both', expand=True)
cols = ['#ff0000', '#00ff00', '#0000ff', '#ffff00']
w, h = int(sys.argv[2]), int(sys.argv[3])
for i, col in enumerate(cols):
    c.create_rectangle(i * w // 4, 0, (i + 1) * w // 4, h, fill=col, outline=col)
root.attributes('-topmost', True)
root.mainloop()
'''
    return subprocess.Popen([sys.executable, '-c', code, PATTERN_TITLE, str(w), str(h), str(x), str(y)],
                            env=dict(os.environ, DISPLAY=desk.display))


def pattern_in_picture(png):
    """True when the four colour bars of the pattern window are found side by
    side in the picture."""
    import numpy as np
    from PIL import Image
    a = np.asarray(Image.open(png).convert('RGB')).astype(np.int16)
    masks = [np.abs(a - np.array(c)).sum(axis=2) < 90 for c in
             ((255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0))]
    ys, xs = np.nonzero(masks[0])
    if len(ys) < 50:
        return False
    y = int(np.median(ys))
    row = [m[y] for m in masks]
    spans = [np.nonzero(r)[0] for r in row]
    if any(len(s) < 10 for s in spans):
        return False
    centres = [s.mean() for s in spans]
    return centres == sorted(centres)


# ------------------------------------------------------------- the journeys

def journey_startup(j):
    """Start in software mode: title, buttons and the not-connected box; the receiver is listed by name within LISTED_WITHIN_S of answering
    discovery (the figure is printed; an idle machine takes under 1 s); closed, it has printed no sound-library
    errors."""
    j.start(silent=True)
    w = j.main_window()
    j.check(j.wait_for(lambda: j.program.wait_receiver_ready(0), 20), 'the receiver program listens')

    def bar_width():
        row = j.screen(w)[w.h // 2 - 310 + 30]
        blue = [x for x in range(w.w) if sum(abs(int(row[x][i]) - skin.BK_BLUE[i]) for i in range(3)) < 30]
        return (blue[-1] - blue[0] + 1) if blue else 0
    width = j.wait_for(lambda: (lambda b: b if abs(b - 960) <= 2 else 0)(bar_width()), 5) or bar_width()
    j.check(abs(width - 960) <= 2, 'the main window\'s title bar is drawn 960 px wide (%d)' % width)
    bar = (0, 0, w.w, 80)
    j.check(j.wait_text(w, 'Vazedu', 5, box=(0, 0, 300, 80)) is not None, 'the title bar shows "Vazedu"')
    for pic, what in (('basic/settings.png', 'settings'), ('basic/title_min.png', 'minimise'),
                      ('basic/title_close.png', 'close')):
        j.check(j.find_picture(w, pic, 5, region=bar, on=skin.BK_BLUE) is not None, 'the %s button is drawn' % what)
    j.check(j.find_picture(w, 'basic/not_connected.png', 5, region=(0, 60, w.w, w.h - 60)) is not None,
            'the not-connected box shows its picture')
    j.check(j.wait_text(w, 'Need to connect to the same network', 5) is not None,
            'the not-connected box shows its text')
    j.shot('not-connected', w)
    box = (0, 60, w.w, w.h // 2)
    shots = []  # (when, picture) of each change of the list's part of the window
    grabbing = threading.Event()
    grabbing.set()

    # A screen read takes seconds on a loaded machine, the pictures only
    # milliseconds: they are taken apart from the reads, each change with its
    # moment, so the figure is when the row showed, not when a read ended.
    def part_of(shot):
        return shot[box[1]:box[1] + box[3], box[0]:box[0] + box[2]]  # not the entry's caret

    def grab(last):
        while grabbing.is_set() and time.monotonic() - t < 20:
            when, shot = time.monotonic(), j.screen(w)
            part = part_of(shot)
            if not np.array_equal(part, last):
                shots.append((when, shot))
                last = part
            time.sleep(0.02)
    before = part_of(j.screen(w))  # the not-connected page
    j.receiver.command('silent 0')
    t = time.monotonic()
    grabber = threading.Thread(target=grab, args=(before,), daemon=True)
    grabber.start()
    seen = None
    read = 0
    try:
        while seen is None and (grabber.is_alive() or read < len(shots)):
            if read == len(shots):
                time.sleep(0.05)
                continue
            when, shot = shots[read]
            read += 1
            if ocr.find(shot, RECEIVER_NAME, box):
                seen = when - t
    finally:
        grabbing.clear()
        grabber.join()
    j.shot('receiver-listed', w)
    if seen is not None:
        print('note: the receiver was listed %.2f s after it answered discovery' % seen, flush=True)
    j.check(seen is not None and seen <= LISTED_WITHIN_S, 'the receiver is listed by name within %.0f s (%s)'
            % (LISTED_WITHIN_S, '%.2f s' % seen if seen is not None else 'not within 20 s'))
    # The sound library is opened by a thread of the start (the playback
    # switch: the default speakers and the room's endpoint), which may run
    # after every step above on a loaded machine; the close waits for it,
    # so once the program has ended its output is whole.
    j.click_picture(w, 'basic/title_close.png', region=(0, 0, w.w, 80), on=skin.BK_BLUE)
    j.check(j.program.wait_exit(30) is not None, 'the program ends after its close')
    with open(os.path.join(j.program.folder, 'program.log'), errors='replace') as f:
        noise = [line.rstrip() for line in f if line.startswith('ALSA lib')]
    j.check(not noise, 'the terminal shows no sound-library errors from the program\'s run (%d lines%s)'
            % (len(noise), ': ' + noise[0] if noise else ''))


# How soon the list shows a receiver that answers discovery: an idle machine
# takes under 1 s; a loaded 2-core CI run took 6.4 s, counted to the end of
# a screen read of a second or more, where the picture's own moment now
# counts.
LISTED_WITHIN_S = 8.0


# Wine's own notification area where the X server has none: a window of
# the program's prefix that holds its tray icons.
TRAY = '^Wine System Tray$'


def _new_trays(j, others):
    """Tray windows that were not there before the program started."""
    return [x for x in j.desk.windows(TRAY) if x.id not in others]


def journey_close(j):
    """The close button ends the process with exit code 0 within 5 s; the tray
    icon is gone."""
    others = {x.id for x in j.desk.windows(TRAY)}
    j.start(receiver=True)
    w = j.main_window()
    ours = j.wait_for(lambda: _new_trays(j, others), 5)
    j.check(bool(ours), 'the tray icon is shown')
    j.shot('before-close')
    pids = j.wait_for(j.program.program_pids, 5)
    j.check(bool(pids), 'the program\'s process runs')
    j.click_picture(w, 'basic/title_close.png', region=(0, 0, w.w, 80), on=skin.BK_BLUE)
    t = time.monotonic()
    gone = j.wait_for(lambda: not any(os.path.exists('/proc/%d' % p) for p in pids), 5, step=0.05)
    took = time.monotonic() - t
    j.check(gone, 'the process ends within 5 s of the click (%.1f s)' % took)
    j.check(j.desk.wait_gone(TITLE, 1), 'the main window is gone')
    rc = j.program.wait_exit(30)
    j.check(rc == 0, 'the exit code is 0 (%s)' % rc)
    left = [x for x in j.desk.windows(TRAY) if x.id in {o.id for o in ours}]
    j.check(not left, 'the tray icon is gone (%s)' % left)


def journey_close_while_casting(j):
    """Closed while it casts the desktop, the program takes its window and
    its tray icon away and its process ends within a second or so, and the
    receiver gets the stream's stop before the connection closes. The run's
    prefix says nothing about a window manager, as a user's does: the
    program's start (tools/start-program.sh) tells Wine that the display
    has none."""
    others = {x.id for x in j.desk.windows(TRAY)}
    j.start()
    w = j.main_window()
    ours = {x.id for x in j.wait_for(lambda: _new_trays(j, others), 5) or []}
    j.check(bool(ours), 'the tray icon is shown')
    j.connect_from_list(w)
    j.start_desktop_cast(w)
    pids = j.program.program_pids()
    j.check(bool(pids), 'the program\'s process runs')
    j.click_picture(w, 'basic/title_close.png', region=(0, 0, w.w, 80), on=skin.BK_BLUE)
    t = time.monotonic()
    gone = {}

    def look():
        now = time.monotonic() - t
        if 'window' not in gone and not j.desk.windows(TITLE):
            gone['window'] = now
        if 'tray icon' not in gone and not [x for x in j.desk.windows(TRAY) if x.id in ours]:
            gone['tray icon'] = now
        if 'process' not in gone and not any(os.path.exists('/proc/%d' % p) for p in pids):
            gone['process'] = now
        return len(gone) == 3
    j.wait_for(look, 10, step=0.02)
    print('note: after the close: %s' % ', '.join('%s gone %.2f s' % kv for kv in sorted(gone.items(),
                                                                                        key=lambda kv: kv[1])),
          flush=True)
    # A user sees all three at once (0.3 to 0.5 s measured); a loaded
    # machine's runs take longer. Waits for a window manager took 2 s each.
    for what in ('window', 'tray icon', 'process'):
        j.check(gone.get(what, 99) <= 1.5, 'the %s is gone within 1.5 s of the close (%s)'
                % (what, '%.2f s' % gone[what] if what in gone else 'not within 10 s'))
    j.check(j.program.wait_exit(30) == 0, 'the exit code is 0')
    j.check(j.receiver.wait(lambda r: 'disconnect' in r.events(), 5), 'the connection closed')
    j.check(link._stop_then_close(j, 0, 'exit'), 'the receiver got the stop before the connection closed')


def _tray_icon(j, tray):
    """Centre (screen) of the program's icon in the tray window: the pixels
    of the icon's main colour (from the program's own icon file), as a
    patch of icon size; None when not drawn."""
    from PIL import Image
    from collections import Counter
    icon = np.asarray(Image.open(os.path.join(harness.REPO, 'resources', 'program', 'vazedu.ico')).convert('RGBA'))
    colour = Counter(tuple(int(v) for v in p[:3]) for p in icon.reshape(-1, 4) if p[3] >= 250).most_common(1)[0][0]
    shot = j.screen(tray)
    ys, xs = np.nonzero(np.abs(shot.astype(np.int16) - np.array(colour, np.int16)).sum(axis=2) <= 40)
    if len(ys) < 20 or ys.max() - ys.min() > 40 or xs.max() - xs.min() > 40:
        return None
    return tray.x + (int(xs.min()) + int(xs.max())) // 2, tray.y + (int(ys.min()) + int(ys.max())) // 2


def _on_screen(j, window):
    sw, sh = j.desk.size()
    return window.x < sw and window.y < sh and window.x + window.w > 0 and window.y + window.h > 0


def journey_minimise_to_tray(j):
    """The title bar's minimise button takes the main window off the screen;
    a click on the program's tray icon brings it back, drawn."""
    others = {x.id for x in j.desk.windows(TRAY)}
    j.start(receiver=False)
    w = j.main_window()
    bar = (0, 0, w.w, 80)
    j.check(j.find_picture(w, 'basic/title_min.png', 5, region=bar, on=skin.BK_BLUE) is not None,
            'the title bar is drawn with its minimise button')
    ours = j.wait_for(lambda: _new_trays(j, others), 5)
    j.check(bool(ours), 'the tray icon is shown')
    tray = ours[0]
    j.shot('tray', tray)
    j.check(_tray_icon(j, tray) is not None, 'the tray shows the program\'s icon')
    j.shot('before-minimise')

    def shown():
        return [x for x in j.desk.windows(TITLE) if x.w >= 400 and x.h >= 300 and _on_screen(j, x)]

    j.click_picture(w, 'basic/title_min.png', region=bar, on=skin.BK_BLUE)
    gone = j.wait_for(lambda: not shown(), 5)
    j.shot('minimised')
    j.check(gone, 'the main window leaves the screen (%s)' % j.desk.windows(TITLE))
    # What a user sees: where the window was, its title bar is no longer drawn.
    j.check(not skin.find_picture(j.desk.screenshot(w.box), 'basic/title_min.png', bar, on=skin.BK_BLUE),
            'the title bar is no longer drawn where the window was')
    j.check(j.program.proc.poll() is None, 'the program still runs')

    tray = next((x for x in j.desk.windows(TRAY) if x.id == tray.id), None)
    icon = tray and _tray_icon(j, tray)
    j.check(bool(icon), 'the tray icon is still shown while the window is minimised')
    # The icon restores the window on a press of the left button.
    j.desk.click(*icon)
    back = j.wait_for(shown, 5)
    j.check(bool(back), 'a click on the tray icon shows the main window again')
    w = back[0]
    drawn = j.find_picture(w, 'basic/title_min.png', 5, region=bar, on=skin.BK_BLUE)
    j.shot('restored', w)
    j.check(drawn is not None, 'the restored window draws its title bar with the minimise button')
    j.check(j.wait_text(w, 'Vazedu', 5, box=bar) is not None, 'the title bar shows "Vazedu"')
    j.check(j.wait_text(w, 'Need to connect to the same network', 5) is not None,
            'the restored window draws its page')


def journey_dongle_mode(j):
    """--service with no dongle: the dongle-mode window shows its waiting or
    failed view, never an empty window."""
    j.start(args=('--service',), receiver=False)
    w = j.main_window()
    time.sleep(2)
    j.shot('dongle-mode', w)
    content = (0, 80, w.w, w.h - 80)
    s = j.screen(w)
    j.check(skin.flat_share(s, content) < 0.97, 'the content area is not empty (flat share %.3f)'
            % skin.flat_share(s, content))
    waiting = ocr.contains(s, 'Wireless screen projection', content)
    failed = ocr.contains(s, 'Connection failure', content)
    j.check(waiting or failed, 'the window shows the waiting or the failed view')
    j.check(j.find_picture(w, 'basic/dongle_status.png', 3, region=content) is not None or
            j.find_picture(w, 'basic/dongle_fail.png', 3, region=content) is not None,
            'the dongle picture of that view is drawn')


def journey_desktop_cast(j):
    """Click the receiver (one whose discovery replies come from another port
    than its control port), start desktop casting: TYPE_MIRROR_START, then
    encrypted pictures that ffmpeg decodes and that show the pattern window;
    stop: TYPE_MIRROR_STOP and the idle page."""
    # Left of the main window (centred, 960 px wide on the 1920 px screen),
    # which would otherwise cover part of the pattern.
    pattern = show_pattern_window(j.desk, x=60)
    trace = os.path.join(j.folder, 'trace.txt')
    try:
        j.start(answer_from=OTHER_REPLY_PORT, env=trace_env(trace))
        w = j.main_window()
        j.check(j.receiver.wait(lambda r: 'answering discovery from port %d' % OTHER_REPLY_PORT in r.events(), 20),
                'the receiver answers discovery from port %d, not from its control port' % OTHER_REPLY_PORT)
        j.connect_from_list(w)
        j.check(j.receiver.wait_type(TYPE_AES_KEY, 10), 'the sender answers the receiver\'s RSA key with an AES key')
        j.check(j.wait_text(w, RECEIVER_NAME, 5, box=receiver_line(w)) is not None,
                'the casting page shows the receiver\'s name')
        j.shot('page-idle', w)
        j.start_desktop_cast(w)
        j.check(j.ok_clicked_ms is not None, 'the cast asks for the casting code')
        checked = [t - j.ok_clicked_ms for p, t in read_pairs(trace, str)
                   if p == 'cast-code-checked' and t >= j.ok_clicked_ms - 50]
        j.check(checked and checked[0] <= OK_TO_CODE_CHECK_MS,
                'the cast starts as OK is clicked: the code checked %s ms after the click (at most %d)' % (
                    '%.0f' % checked[0] if checked else 'never', OK_TO_CODE_CHECK_MS))
        types = j.receiver.types()
        j.check(types.index(TYPE_MIRROR_START) < types.index(TYPE_VIDEO_FRAME),
                'TYPE_MIRROR_START comes before the first picture')
        time.sleep(2)
        j.shot('casting', w)
        pics, err = decoded_pictures(j.receiver.file('video.h264'), os.path.join(j.folder, 'decoded'))
        j.check(len(pics) > 0, 'ffmpeg decodes the decrypted pictures (%s)' % err.strip()[:200])
        j.check(any(pattern_in_picture(p) for p in pics), 'the pattern window is found in the decoded pictures')
        faults = [e for e in j.receiver.events() if e.startswith('fault')]
        j.check(not faults, 'the receiver found no protocol fault (%s)' % faults[:3])
        if TYPE_AUDIO_FORMAT in j.receiver.types():
            j.check(j.receiver.wait_type(TYPE_AUDIO_FRAME, 5), 'sound frames follow the sound format')
        else:
            print('note: no sound source under this Wine: no sound format sent', flush=True)
        stop = j.find_picture(w, 'basic/stop.png', 5, region=(0, 120, w.w, w.h - 120))
        j.check(stop is not None, 'the stop button is shown while casting')
        j.desk.click(*stop)
        j.check(j.receiver.wait_type(TYPE_MIRROR_STOP, 10), 'the receiver gets TYPE_MIRROR_STOP')
        j.check(j.wait_text(w, 'One-click Casting', 10) is not None, 'the page shows its idle state again')
        j.shot('page-idle-again', w)
    finally:
        pattern.terminate()


def show_program_pattern_window(j, x, y, w=360, h=240):
    """The pattern as a Windows window in the program's own Wine prefix (the
    program lists only the windows of its own Windows desktop). Returns the
    process."""
    env = dict(os.environ, WINEPREFIX=os.path.join(j.folder, 'prefix'), DISPLAY=j.desk.display)
    return subprocess.Popen([os.path.join(harness.REPO, 'tools', 'wine.sh'), j.args.pattern, PATTERN_TITLE,
                             str(x), str(y), str(w), str(h)], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)


BAR_COLOURS = ((255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0))


def _bar_masks(picture, tolerance):
    a = picture.astype(np.int16)
    return [np.abs(a - np.array(c, np.int16)).sum(axis=2) <= tolerance for c in BAR_COLOURS]


def _client_box(screen):
    """(x, y, w, h) of the pattern window's client area in a screenshot of
    the window: the rows and columns its four bars fill (the frame and title
    Wine draws around it have none of their colours), or None."""
    bars = np.any(_bar_masks(screen, 30), axis=0)
    rows = np.nonzero(bars.mean(axis=1) >= 0.5)[0]
    cols = np.nonzero(bars.mean(axis=0) >= 0.5)[0]
    if not len(rows) or not len(cols):
        return None
    return int(cols[0]), int(rows[0]), int(cols[-1] - cols[0] + 1), int(rows[-1] - rows[0] + 1)


def _bar_shares(png):
    """Share of the picture each of the four bars covers, left to right."""
    from PIL import Image
    a = np.asarray(Image.open(png).convert('RGB'))
    return [float(m.mean()) for m in _bar_masks(a, 90)]


def _mirror_start_size(receiver):
    """(width, height) the last TYPE_MIRROR_START announced, or None."""
    starts = [m[2] for m in receiver.messages() if m[0] == TYPE_MIRROR_START and m[2] and len(m[2]) >= 8]
    if not starts:
        return None
    return int.from_bytes(starts[-1][0:4], 'big'), int.from_bytes(starts[-1][4:8], 'big')


def journey_window_cast(j):
    """Window casting: the window list shows the test's window; pick it; the
    receiver's pictures are that window's client area, at its size, and show
    nothing of the rest of the desktop."""
    j.start()
    w = j.main_window()
    # Clear of the program's window: under Wine a covered part of a window
    # has no picture for its thumbnail.
    pattern = show_program_pattern_window(j, x=1480, y=760)
    try:
        shown = j.desk.wait_window('^%s$' % PATTERN_TITLE, 15)
        j.check(shown is not None, 'the pattern window is shown')
        client = j.wait_for(lambda: _client_box(j.screen(shown)), 5)
        j.shot('pattern-window', shown)
        j.check(client is not None and client[2] <= shown.w and client[3] < shown.h,
                'the pattern window\'s client area is found inside its %dx%d frame (%s)'
                % (shown.w, shown.h, client))
        client_w, client_h = client[2], client[3]
        j.connect_from_list(w)
        j.announce_edition()
        j.click_text(w, 'Window/Extended Screen')
        # The list's small type reads "Journey" badly; the last word is enough.
        listed = j.wait_text(w, PATTERN_TITLE.split()[-1], 10, box=(0, 60, w.w, w.h - 60))
        j.shot('window-list', w)
        j.check(listed is not None, 'the window list shows the window "%s"' % PATTERN_TITLE)
        # Its thumbnail sits above its title: the pattern's colours are drawn there.
        thumb = j.screen(w)[max(0, listed[1] - w.y - 140):listed[1] - w.y, max(0, listed[0] - w.x - 120):
                            listed[0] - w.x + 120]
        j.check(skin.colour_share(thumb, (0, 0, thumb.shape[1], thumb.shape[0]), (255, 0, 0), 60) > 0.01,
                'the window\'s thumbnail shows its picture')
        j.desk.click(listed[0], listed[1] - 60)
        # Picked, the window is cast with the page's Start button.
        start = j.wait_for(lambda: _rightmost_blue(j.screen(w), w.h - 120), 5)
        j.check(start is not None, 'picking the window makes the page\'s Start button blue')
        j.desk.click(w.x + start[0], w.y + start[1])
        j.answer_code_prompt(w)
        j.check(j.receiver.wait_type(TYPE_MIRROR_START, 15), 'the receiver gets TYPE_MIRROR_START')
        j.check(j.receiver.wait_type(TYPE_VIDEO_FRAME, 15, count=10), 'the receiver gets pictures')
        time.sleep(2)
        j.shot('casting-window')
        pics, err = decoded_pictures(j.receiver.file('video.h264'), os.path.join(j.folder, 'decoded'))
        j.check(len(pics) > 0, 'ffmpeg decodes the pictures (%s)' % err.strip()[:200])
        from PIL import Image
        size = Image.open(pics[-1]).size
        print('note: client area %dx%d, decoded pictures %dx%d, TYPE_MIRROR_START %s'
              % (client_w, client_h, size[0], size[1], _mirror_start_size(j.receiver)), flush=True)
        j.check(_mirror_start_size(j.receiver) == size,
                'TYPE_MIRROR_START announces the decoded pictures\' size %dx%d (%s)'
                % (size + (_mirror_start_size(j.receiver),)))
        # The encoder takes the client area as it is, rounded to even sides.
        j.check(abs(size[0] - client_w) <= 1 and abs(size[1] - client_h) <= 1,
                'the pictures are the window\'s client area, %dx%d (%dx%d)' % (client_w, client_h, size[0], size[1]))
        desktop = j.desk.size()
        j.check(size != desktop and size[0] * 2 <= desktop[0],
                'the pictures are not the %dx%d desktop (%dx%d)' % (desktop + size))
        j.check(any(pattern_in_picture(p) for p in pics), 'the pictures show the picked window')
        # Its four bars fill the whole picture: nothing around the window is cast.
        shares = [_bar_shares(p) for p in pics]
        j.check(all(min(s) >= 0.2 and sum(s) >= 0.95 for s in shares),
                'the window\'s bars fill every picture (shares %s)'
                % [['%.2f' % v for v in s] for s in shares])
    finally:
        os.killpg(pattern.pid, signal.SIGTERM)
        pattern.wait(timeout=10)


# The connect's time-out (TcpClient's connectTimeoutMs); a failed connect is
# told within it and a margin for a loaded machine, where the failure's
# message, the toast's window and the screen reads each wait for the CPU.
CONNECT_TIMEOUT_S = 5
CONNECT_FAIL_MARGIN_S = 5


def type_in_entry(j, w, text):
    """Types text into the address / code entry and presses Return; where
    its connect button (the arrow) was."""
    # The entry is the field left of its connect button.
    button = j.find_picture(w, 'basic/connect.png', 5, region=(0, 60, w.w, w.h - 60))
    j.check(button is not None, 'the address / code entry is shown with its connect button')
    j.desk.click(button[0] - 200, button[1])
    j.desk.key('ctrl+a')
    j.desk.type_text(text)
    j.desk.key('Return')
    return button


def typed_address_fails(j, w, address, what):
    """Types an address where no receiver answers: the connect fails, a
    toast says so and the entry's arrow, which the turning ring replaced,
    comes back, both within the connect's time-out and a margin."""
    toasts = lambda: j.desk.windows('^Dialog$')  # noqa: E731
    before = {t.id for t in toasts()}
    button = type_in_entry(j, w, address)
    pressed = time.monotonic()
    bound = CONNECT_TIMEOUT_S + CONNECT_FAIL_MARGIN_S
    around = (button[0] - w.x - 40, button[1] - w.y - 40, 80, 80)
    toast = j.wait_for(lambda: next((t for t in toasts() if t.id not in before), None), bound, step=0.05)
    told_s = time.monotonic() - pressed
    # The toast shows for 2 s and its window may be mapped before it is
    # painted: pictures of it over its first second are kept and read later.
    pictures = []
    while toast and time.monotonic() - pressed < told_s + 1.0:
        pictures.append(j.desk.screenshot(toast.box))
        time.sleep(0.15)
    if toast:
        j.shot('connect-failed-%s' % address, w)
    back = j.find_picture(w, 'basic/connect.png', max(0.0, bound - told_s), region=around)
    back_s = time.monotonic() - pressed
    print('      %s: the failure told after %.2f s, the arrow back after %.2f s (bound %d s)' % (
        address, told_s, back_s, bound), flush=True)
    j.check(toast is not None, 'a connect to %s (%s) is told as failed within %d s' % (address, what, bound))
    j.check(any(ocr.contains(lambda p=p: p, 'Connection failed') for p in reversed(pictures)),
            'the toast says "Connection failed, please try again"')
    j.check(back is not None, 'the entry\'s arrow is back within %d s of the press' % bound)


def journey_connect_by_entry(j):
    """A typed address where nothing answers is told as failed; then connect
    by typing the receiver's address, then by the casting code it announces
    in the list (its discovery replies come from another port than its
    control port); a wrong code shows the wrong-code notice."""
    j.start(silent=True, answer_from=OTHER_REPLY_PORT)
    w = j.main_window()
    j.check(j.program.wait_receiver_ready(20), 'the receiver program listens')
    code = j.receiver.code()

    # The silent receiver is not listed: the entry is the not-connected
    # page's. Nothing listens on the program's own host; no host has the
    # second address. The log, switched on, names both failures.
    switch_log_on(j, w)
    typed_address_fails(j, w, '127.0.0.1', 'refused')
    typed_address_fails(j, w, '10.77.0.9', 'no host')
    logged = log_text(j)
    for address in ('127.0.0.1', '10.77.0.9'):
        said = [line for line in logged.splitlines() if 'connect to %s:6666 failed' % address in line]
        print('      log: %s' % (said[0] if said else '(nothing)'), flush=True)
        j.check(bool(said), 'the log in the product\'s Downloads folder names the failed connect to %s' % address)
    type_in_entry(j, w, harness.RECEIVER_ADDRESS)
    j.check(j.receiver.wait(lambda r: 'connect 1' in r.events(), 10), 'the receiver gets a connection by address')
    j.check(j.wait_text(w, harness.RECEIVER_ADDRESS, 10, box=receiver_line(w)) is not None,
            'the casting page shows the typed address')
    j.shot('connected-by-address', w)
    # Connected by address, a cast asks for the code the receiver shows.
    j.click_text(w, 'One-click Casting')
    wrong = code[:-1] + ('B' if code[-1] != 'B' else 'C')
    j.check(j.answer_code_prompt(w, wrong), 'the cast asks for the casting code')
    notice = j.wait_text(w, 'Screen projection code wrong', 10)
    j.shot('wrong-code', w)
    j.check(notice is not None, 'a wrong code shows the wrong-code notice')
    j.check(TYPE_MIRROR_START not in j.receiver.types(), 'a wrong code starts no cast')
    # The notice lies over the middle of the casting page, whose tiles' blue
    # buttons begin 200 px under its text: only its own box is looked in.
    ok = j.button_below(w, notice, depth=100)
    j.check(ok is not None, 'the notice shows its OK button')
    j.desk.click(*ok)
    j.check(j.wait_for(lambda: j.wait_text(w, 'Screen projection code wrong', 0) is None, 5),
            'the notice closes')
    j.click_picture(w, 'basic/disconnect.png', region=(0, 60, w.w, 120))
    j.check(j.receiver.wait(lambda r: 'disconnect' in r.events(), 10), 'the disconnect button drops the connection')

    # The receiver is listed with its code: the typed code is the listed
    # receiver's, not one decoded against the local networks.
    j.receiver.command('silent 0')
    listed = j.wait_text(w, RECEIVER_NAME, 15, box=(0, 60, w.w, w.h - 60))
    j.shot('listed', w)
    j.check(listed is not None, 'the receiver is listed, answering discovery from port %d' % OTHER_REPLY_PORT)
    type_in_entry(j, w, code)
    j.check(j.receiver.wait(lambda r: 'connect 2' in r.events(), 10), 'the receiver gets a connection by code %s' % code)
    j.check(j.wait_text(w, harness.RECEIVER_ADDRESS, 10, box=receiver_line(w)) is not None,
            'the casting page shows the address the code stands for')
    j.shot('connected-by-code', w)
    # The typed code is the receiver's: a cast starts without asking for it.
    j.click_text(w, 'One-click Casting')
    j.check(not j.answer_code_prompt(w), 'connected by its code, the cast does not ask for it again')
    j.check(j.receiver.wait_type(TYPE_MIRROR_START, 15), 'the cast starts')


def _casting_threads(j):
    """Threads of the program while it is connected and not casting (the
    casting page's own included), the measure of "nothing left running"."""
    return j.wait_for(j.program.thread_count, 5)


def _back_to_the_list(j, w, what, timeout):
    """Waits for the receiver list (or, once discovery forgot the receiver,
    the not-connected page) after the connection ended; returns the seconds
    it took."""
    t = time.monotonic()
    shown = j.wait_for(lambda: j.wait_text(w, 'Please select a screen sharing device', 0) or
                       j.wait_text(w, 'Need to connect to the same network', 0), timeout, step=0.5)
    took = time.monotonic() - t
    j.shot('after-' + what, w)
    j.check(shown is not None, 'after the %s the program returns to the receiver list (%.1f s)' % (what, took))
    j.check(j.wait_text(w, 'One-click Casting', 0) is None, 'the casting page is gone')
    return took


def _told_cast_ended(j, before, what, timeout):
    """The toast that comes with the list (a new "Dialog" window, not among
    before) says that the cast ended and why. It stays 5 s, less than a
    screen read takes on a loaded machine: its picture is taken as soon as
    it shows, and read afterwards. Another toast may come first (the sound
    capture's, where the test bench's sound system has no loopback): each
    new one is read until the cast's comes or the time is up."""
    seen = set(before)
    deadline = time.time() + timeout
    said = False
    while not said and time.time() < deadline:
        toast = j.desk.wait_window('^Dialog$', max(0.1, deadline - time.time()),
                                   predicate=lambda x: x.id not in seen)
        if not toast:
            break
        seen.add(toast.id)
        time.sleep(0.5)  # its fade-in
        picture = j.desk.screenshot(toast.box)
        j.desk.save(picture, os.path.join(j.folder, 'toast-after-%s-%d.png' % (what.replace(' ', '-'), len(seen))))
        said = ocr.contains(lambda: picture, 'Casting ended the connection to Meeting Room')
    j.check(said, 'after the %s a toast tells that the cast ended, and why' % what)


def _nothing_left_running(j, idle_threads, what):
    """The cast is stopped and the connection's threads are gone: no more
    threads than connected and idle, and the process at rest."""
    count = j.wait_for(lambda: (lambda n: n if n is not None and n <= idle_threads else None)(
        j.program.thread_count()), 10)
    j.check(count is not None, 'after the %s no thread is left of the cast or the connection (%s, idle '
            'connected %d)' % (what, j.program.thread_count(), idle_threads))
    before = j.program.cpu_seconds()
    time.sleep(3)
    used = j.program.cpu_seconds() - before
    j.check(used < 1.0, 'after the %s the program is at rest (%.2f s of processor time in 3 s)' % (what, used))


def journey_receiver_leaves(j):
    """The receiver goes mid-cast, once closing its connection and once
    vanishing without a word (no heartbeat, nothing read): each time the
    page returns to the list with the cast stopped, a toast saying so and
    why, and nothing left running, and a new cast starts once the receiver
    is back."""
    j.start(answer_from=OTHER_REPLY_PORT)
    w = j.main_window()
    j.connect_from_list(w)
    idle = _casting_threads(j)
    j.check(idle is not None, 'the program\'s threads are counted (%s)' % idle)
    j.start_desktop_cast(w)

    before = {x.id for x in j.desk.windows('^Dialog$')}
    j.receiver.command('away')
    j.check(j.receiver.wait_command_done(), 'the receiver left the network, closing its connection')
    _told_cast_ended(j, before, 'clean close', 15)
    _back_to_the_list(j, w, 'clean close', 15)
    _nothing_left_running(j, idle, 'clean close')
    j.receiver.command('back')
    j.check(j.receiver.wait_command_done(), 'the receiver is back')
    starts = j.receiver.types().count(TYPE_MIRROR_START)
    j.connect_from_list(w)
    j.click_text(w, 'One-click Casting')
    # A dropped connection forgets the receiver's code: the cast asks again.
    j.check(j.answer_code_prompt(w, started=starts + 1), 'the new connection asks for the casting code again')
    j.check(j.receiver.wait_type(TYPE_MIRROR_START, 15, count=starts + 1), 'a new cast starts')
    frames = j.receiver.types().count(TYPE_VIDEO_FRAME)
    j.check(j.receiver.wait_type(TYPE_VIDEO_FRAME, 15, count=frames + 10), 'pictures arrive again')
    j.shot('casting-again', w)

    # The silent drop: the program notices by itself, at the latest after
    # its fifteen one-second receive time-outs.
    before = {x.id for x in j.desk.windows('^Dialog$')}
    j.receiver.command('vanish')
    j.check(j.receiver.wait_command_done(), 'the receiver vanished, its connection left open')
    _told_cast_ended(j, before, 'silent drop', 25)
    took = _back_to_the_list(j, w, 'silent drop', 25)
    print('note: the silent drop was noticed after %.1f s' % took, flush=True)
    _nothing_left_running(j, idle, 'silent drop')
    j.receiver.command('back')
    j.check(j.receiver.wait_command_done(), 'the receiver is back')
    j.check(j.receiver.wait(lambda r: r.events()[r.events().index('vanished'):].count('disconnect') >= 1, 10),
            'the receiver, back, finds that the program closed the connection')


def _menu_shown(j, box):
    """Whether a settings menu is drawn in box: one of its switches, on or
    off, is. Far cheaper than reading its words, so it is what a wait polls."""
    shot = j.desk.screenshot(box)
    return bool(skin.find_picture(shot, 'menu/switch_close.png') or skin.find_picture(shot, 'menu/switch_open.png'))


def _settings_menu(j, w):
    """Opens the settings menu from its button; returns the menu's box on the screen."""
    # The menu drops below the button; read it from the screen around there.
    box = (w.x + w.w - 400, w.y + 20, 400, 480)
    found = False
    for _ in range(3):  # a click that only took a closing menu's focus away is repeated
        # A menu still closing would pass for the new one.
        j.wait_for(lambda: not _menu_shown(j, box), 3)
        j.click_picture(w, 'basic/settings.png', region=(0, 0, w.w, 80), what='the settings button is shown',
                        on=skin.BK_BLUE)
        found = j.wait_for(lambda: _menu_shown(j, box), 4)
        if found:
            break
    found = found and j.wait_for(lambda: ocr.contains(lambda: j.desk.screenshot(box), 'About'), 5)
    j.shot('settings-menu')
    j.check(found, 'the settings menu opens with its entries')
    return box


def _find_in_new_dialog(j, phrase, timeout, before):
    """Where phrase shows in a dialog that opened (a frameless top-level
    "Dialog" not among before): its box alone is read, a fraction of the
    cost of the whole screen. The whole screen when no such window shows."""
    dialog = j.desk.wait_window('^Dialog$', timeout, min_size=(200, 100), predicate=lambda x: x.id not in before)
    box = dialog.box if dialog else None
    return j.wait_for(lambda: ocr.find(j.desk.screenshot, phrase, box), timeout)


def _click_in(j, box, phrase, what=None):
    where = j.wait_for(lambda: ocr.find(lambda: j.desk.screenshot(box), phrase), 5)
    j.check(where is not None, what or '"%s" is shown' % phrase)
    j.desk.click(box[0] + where[0], box[1] + where[1])


def _click_ok_below(j, where, skip, what):
    """Clicks the blue OK button of a dialog below the text at `where`
    (screen): the one beside the dialog's Cancel where it has one, else the
    first button-wide blue under the text, past `skip` pixels of its row."""
    box = (where[0] - 250, where[1] + skip, 500, 300)
    cancel = ocr.find(lambda: j.desk.screenshot(box), 'Cancel')
    if cancel:
        ok = j.row_button(Window(None, '', 0, 0, 1920, 1080), (box[0] + cancel[0], box[1] + cancel[1]))
        j.check(ok is not None, '%s shows its OK button beside Cancel' % what)
        j.desk.click(*ok)
        return
    screen = j.desk.screenshot()
    x0, y0 = where[0] - 250, where[1] + skip
    part = screen[y0:y0 + 300, max(0, x0):x0 + 500]
    blue = np.abs(part.astype(np.int16) - np.array(skin.BK_BLUE)).sum(axis=2) <= 40
    # A button's rows: an unbroken blue run as wide as a button, not the
    # page's pictures that show around the dialog.
    rows = np.array([r for r in range(blue.shape[0]) if _longest_run(blue[r]) >= 90], int)
    j.check(len(rows) > 0, '%s shows its OK button' % what)
    band = rows[rows <= rows[0] + 60]
    # The button's own run across its middle row: a blue picture of the page
    # beside the dialog may share some of its rows.
    middle = band[len(band) // 2]
    start, end = _longest_span(blue[middle])
    j.desk.click(max(0, x0) + (start + end) // 2, y0 + (band[0] + band[-1]) // 2)


def _longest_span(flags):
    """(first, last) index of the longest run of True in a row of flags."""
    best = (0, -1)
    start = None
    for i, f in enumerate(list(flags) + [False]):
        if f and start is None:
            start = i
        elif not f and start is not None:
            if i - 1 - start > best[1] - best[0]:
                best = (start, i - 1)
            start = None
    return best


def _longest_run(flags):
    """Length of the longest run of True in a row of flags."""
    first, last = _longest_span(flags)
    return last - first + 1


def _registry_dword(hive_file, value):
    """A DWORD value of the Wine registry file, or None."""
    import re
    try:
        with open(hive_file, encoding='utf-16' if open(hive_file, 'rb').read(2) == b'\xff\xfe' else 'utf-8',
                  errors='replace') as f:
            text = f.read()
    except FileNotFoundError:
        return None
    m = re.search(r'"%s"=dword:([0-9a-fA-F]{8})' % re.escape(value), text)
    return int(m.group(1), 16) if m else None


def log_files(j):
    """The program's log files (log*.txt in the product's Downloads folder)."""
    import glob
    return glob.glob(j.program.drive_c('users', '*', 'Downloads', '*', 'log*.txt'))


def log_text(j):
    text = ''
    for name in log_files(j):
        with open(name, encoding='utf-8', errors='replace') as f:
            text += f.read()
    return text


def switch_log_on(j, w):
    """Turns the log on with the settings menu's switch."""
    box = _settings_menu(j, w)
    where = j.wait_for(lambda: ocr.find(lambda: j.desk.screenshot(box), 'Log'), 5)
    j.check(where is not None, 'the menu shows the log switch')
    menu = j.desk.screenshot(box)
    switches = skin.find_picture(menu, 'menu/switch_close.png')
    row = [s for s in switches if abs(s[1] - where[1]) < 22]
    j.check(bool(row), 'the log switch is drawn off')
    j.desk.click(box[0] + row[0][0], box[1] + row[0][1])
    j.shot('log-switched-on')
    j.desk.key('Escape')


def journey_settings(j):
    """The settings menu opens from its button; the log switch makes log.txt
    with lines; the about, resolution and room-device dialogs open, and the
    room-device choice lands in the registry."""
    j.start()
    w = j.main_window()
    # The resolution entry is offered while connected to a receiver that can change it.
    j.connect_from_list(w)
    logs = lambda: log_files(j)  # noqa: E731
    j.check(not any(os.path.getsize(f) for f in logs()), 'no log lines before the switch (%s)' % logs())
    switch_log_on(j, w)
    box = _settings_menu(j, w)
    before = _dialogs(j)
    _click_in(j, box, 'About')
    about = _find_in_new_dialog(j, 'The current version', 8, before)
    j.shot('about')
    j.check(about is not None, 'the about dialog shows the current version')
    _click_ok_below(j, about, 50, 'the about dialog')
    # Where the dialog was: a read of the whole screen costs many times more.
    near = (about[0] - 320, about[1] - 160, 640, 320)
    j.check(j.wait_for(lambda: ocr.find(j.desk.screenshot, 'The current version', near) is None, 5),
            'the about dialog closes with its OK')
    box = _settings_menu(j, w)
    before = _dialogs(j)
    _click_in(j, box, 'Resolution')
    choice = _find_in_new_dialog(j, '1080P', 8, before)
    j.check(choice is not None, 'the resolution dialog lists its choices')
    j.shot('resolution')
    j.desk.click(*choice)
    _click_ok_below(j, choice, 30, 'the resolution dialog')
    box = _settings_menu(j, w)
    j.check(ocr.contains(lambda: j.desk.screenshot(box), 'Resolution 1080P'), 'the menu shows the chosen resolution')
    before = _dialogs(j)
    _click_in(j, box, 'ZADE')
    choice = _find_in_new_dialog(j, 'Weekly reminder', 8, before)
    j.check(choice is not None, 'the room-device dialog lists its reminder choices')
    j.shot('room-device')
    j.desk.click(*choice)
    _click_ok_below(j, choice, 30, 'the room-device dialog')
    # The registry reaches its file when the program ends: close it as a user does.
    j.click_picture(w, 'basic/title_close.png', region=(0, 0, w.w, 80), on=skin.BK_BLUE)
    j.check(j.program.wait_exit(30) == 0, 'the program ends')
    # Lines come with what the program did after the switch (the dialogs, the close).
    j.check(any(os.path.getsize(f) > 0 for f in logs()), 'log.txt in the product\'s Downloads folder has lines')
    value = _registry_dword(os.path.join(j.folder, 'prefix', 'user.reg'), 'SettingInterval')
    j.check(value == 3, 'the reminder choice is in the registry value SettingInterval (%s)' % value)


def _share_file(j, name, content):
    path = os.path.join(j.folder, 'offered-' + name)
    with open(path, 'wb') as f:
        f.write(content)
    j.receiver.command('share 7 %s %s' % (name, path))


def _countdown(screen, title_at):
    """Seconds the receive prompt's title shows in the screenshot, or None
    when it cannot be read."""
    import re
    x, y = title_at
    pattern = r'\(\s*(\d{1,2})\s*[S5s]\s*\)'
    text = ocr.text(screen, (x - 220, y - 24, 480, 48), enough=lambda t: re.search(pattern, t))
    m = re.search(pattern, text)
    return int(m.group(1)) if m else None


def _dialogs(j):
    """Ids of the program's frameless top-level windows ("Dialog") now shown."""
    return {x.id for x in j.desk.windows('^Dialog$')}


def _prompt(j, timeout, before=()):
    """The receive prompt's own window (a frameless top-level "Dialog" that
    was not among before), or None. Its box alone is read: a read of it
    takes a fraction of the prompt's ten seconds even on a loaded machine."""
    return j.desk.wait_window('^Dialog$', timeout, min_size=(200, 100), predicate=lambda x: x.id not in before)


def _check_prompt_counts_down(j, what, before=(), prompt=None):
    """Readings of the prompt's title a second apart count down, and
    the prompt then ends by itself as the countdown runs out. The screenshots
    are taken a second apart as soon as the prompt's window is there, and
    read afterwards, its title too: a read takes seconds on a loaded machine,
    and the prompt has ten (a wait for its title to be read first left two).
    Returns the first of them that shows the title."""
    prompt = prompt or _prompt(j, 10, before)
    j.check(prompt is not None, 'the receive prompt\'s window is shown (%s)' % what)
    # Two more than the readings checked: the window may be mapped before it
    # is painted, and it fades in.
    shots = []
    while len(shots) < 5:
        if shots:
            time.sleep(max(0.0, shots[-1][0] + 1.0 - time.monotonic()))
        shots.append((time.monotonic(), j.desk.screenshot()))
    screens = [screen for _, screen in shots]
    while screens and ocr.find(screens[0], 'File Sharing', prompt.box) is None:
        screens.pop(0)
    j.check(bool(screens), 'the receive prompt is shown (%s)' % what)
    title = ocr.find(screens[0], 'File Sharing', prompt.box)  # read before: no tesseract
    values = [_countdown(screen, title) for screen in screens]
    while values and values[0] is None:  # the title still fading in
        values.pop(0)
        screens.pop(0)
    j.shot('prompt-countdown', screen=screens[0] if screens else shots[0][1])
    j.check(len(values) >= 3 and None not in values and all(b <= a for a, b in zip(values, values[1:]))
            and values[-1] < values[0],
            'the prompt\'s countdown counts down, read a second apart: %s (%s)' % (values, what))
    gone = j.wait_for(lambda: prompt.id not in _dialogs(j), values[-1] + 4)
    j.check(gone, 'the prompt closes by itself when its countdown runs out (%s)' % what)
    return screens[0]


def _accept_offer(j, w, what, before=()):
    """Waits for the receive prompt and presses Accept, the blue button beside
    Refuse; returns once pressed. The button is found by its colour in the
    prompt's window and pressed at once; the words are read afterwards, in
    the picture the button was found in: a read takes seconds on a loaded
    machine, and the prompt refuses by itself after ten."""
    prompt = _prompt(j, 20, before)
    j.check(prompt is not None, 'the receive prompt\'s window is shown (%s)' % what)
    seen = []

    def button():
        screen = j.desk.screenshot()
        x, y, width, height = prompt.box
        at = _rightmost_blue(screen[y:y + height, x:x + width], 0)
        if not at:
            return None
        seen.append(screen)
        return (x + at[0], y + at[1])

    # Until it has faded in, the button is not yet its blue.
    accept = j.wait_for(button, 5, step=0.1)
    j.check(accept is not None, 'the receive prompt shows its accept button')
    j.desk.click(*accept)
    j.shot('prompt-' + what, screen=seen[-1])
    refuse = ocr.find(seen[-1], 'Refuse', prompt.box)
    j.check(refuse is not None and refuse[0] < accept[0] and abs(refuse[1] - accept[1]) <= 25,
            'the receive prompt is shown, its accept button right of Refuse (%s)' % what)


def _served(receiver):
    """Requests the receiver's file server took so far."""
    counts = [int(e.split()[1]) for e in receiver.events() if e.startswith('served ')]
    return counts[-1] if counts else 0


def journey_receive_files(j):
    """Files shared by the receiver: the prompt names the receiver and counts
    down; unanswered it refuses by itself; accept puts the file in
    Downloads\\Vazedu with equal bytes; the countdown also runs when the
    receiver closes its connection right after its offer."""
    import glob
    content = os.urandom(200 * 1024)
    j.start()
    w = j.main_window()
    j.connect_from_list(w)
    landed = lambda name: glob.glob(j.program.drive_c('users', '*', 'Downloads', 'Vazedu', name))  # noqa: E731

    _share_file(j, 'refused.bin', content)
    prompt = _prompt(j, 10)
    j.check(prompt is not None, 'the receive prompt is shown')
    # Its words are read after the countdown: reading takes seconds of the
    # prompt's ten on a loaded machine.
    shown = _check_prompt_counts_down(j, 'nobody answers', prompt=prompt)
    offer = '%s device wants to share 1 file' % RECEIVER_NAME
    read = ocr.text(shown, prompt.box, enough=lambda t: 'Refuse' in t and ocr.read_contains(t, offer))
    j.check('Refuse' in read, 'the receive prompt is shown with its refuse button (%r)' % read)
    j.check(ocr.read_contains(read, offer),
            'the prompt names the receiver that shares')
    j.check(j.receiver.wait_type(TYPE_FILE_SHARE_REFUSE, 5), 'the receiver hears the offer refused')
    j.check(not landed('refused.bin'), 'the refused offer leaves no file')

    _share_file(j, 'accepted.bin', content)
    _accept_offer(j, w, 'to-accept')
    files = j.wait_for(lambda: landed('accepted.bin'), 20)
    j.check(bool(files), 'the file lands in Downloads\\Vazedu')
    j.check(j.wait_for(lambda: open(files[0], 'rb').read() == content, 10), 'the received bytes are equal')
    # The result window is centred on the screen's work area.
    result = j.wait_for(lambda: ocr.find(j.desk.screenshot, 'received successfully', (560, 340, 800, 400)), 10)
    j.shot('receive-result')
    j.check(result is not None, 'the result window reports the file received')

    # The receiver offers and leaves at once: the prompt still counts.
    path = os.path.join(j.folder, 'offered-late.bin')
    with open(path, 'wb') as f:
        f.write(content)
    before = _dialogs(j)  # the result window may still be shown
    j.receiver.command('share 8 late.bin %s\naway' % path)
    _check_prompt_counts_down(j, 'the receiver closed its connection', before)


def journey_unusual_offers(j):
    """Offers as receivers that are not ours make them: a url whose host is
    60,000 characters long, accepted, costs nothing but a failed file (the
    program lives on and never connects); a url naming another host is
    fetched from the connected receiver, and only from it."""
    import glob
    content = os.urandom(64 * 1024)
    j.start()
    w = j.main_window()
    j.connect_from_list(w)
    landed = lambda name: glob.glob(j.program.drive_c('users', '*', 'Downloads', 'Vazedu', name))  # noqa: E731
    pids = j.program.program_pids()

    path = os.path.join(j.folder, 'offered-long.bin')
    with open(path, 'wb') as f:
        f.write(content)
    j.receiver.command('share-long 60000 5 long.bin %s' % path)
    _accept_offer(j, w, 'long-url')
    j.check(j.receiver.wait_type(TYPE_FILE_SHARE_RESULT, 30, count=2),
            'the receiver hears the file\'s result and the offer\'s end')
    # The result window is centred on the screen's work area.
    middle = (560, 340, 800, 400)
    failed = j.wait_for(lambda: ocr.find(j.desk.screenshot, 'failed to receive', middle), 30)
    j.shot('long-url-result')
    j.check(failed is not None, 'the result window reports the file failed')
    j.check(all(os.path.exists('/proc/%d' % p) for p in pids) and j.program.proc.poll() is None,
            'the program still runs')
    j.check(_served(j.receiver) == 0 and not landed('long.bin'), 'nothing was fetched for that url')
    ack = ocr.find(j.desk.screenshot, 'Acknowledged', middle)
    if ack:
        j.desk.click(*ack)  # out of the way of the next prompt

    path = os.path.join(j.folder, 'offered-other.bin')
    with open(path, 'wb') as f:
        f.write(content)
    before = _dialogs(j)
    j.receiver.command('share-from files.example 6 other.bin %s' % path)
    _accept_offer(j, w, 'other-host', before)
    files = j.wait_for(lambda: landed('other.bin'), 30)
    j.check(bool(files), 'the file offered from another host lands in Downloads\\Vazedu')
    j.check(j.wait_for(lambda: open(files[0], 'rb').read() == content, 10), 'its bytes are the receiver\'s')
    # The receiver reports its requests on its next pass, which may come
    # after the file has landed.
    j.check(j.wait_for(lambda: _served(j.receiver) == 1, 10),
            'the connected receiver served it (%d requests)' % _served(j.receiver))
    j.shot('other-host-result')


def journey_close_while_receiving(j):
    """A receiver trickles a shared file a byte at a time: closing the window
    ends the process within 2 s all the same."""
    j.start()
    w = j.main_window()
    j.connect_from_list(w)
    j.receiver.command('share-trickle 9 slow.bin 1000000 200')
    _accept_offer(j, w, 'trickle')
    j.check(j.receiver.wait(lambda r: _served(r) >= 1, 10), 'the download has begun')
    time.sleep(1)  # bytes trickle in
    pids = j.program.program_pids()
    j.check(bool(pids), 'the program\'s process runs')
    w = j.main_window()
    j.click_picture(w, 'basic/title_close.png', region=(0, 0, w.w, 80), on=skin.BK_BLUE)
    t = time.monotonic()
    gone = j.wait_for(lambda: not any(os.path.exists('/proc/%d' % p) for p in pids), 2, step=0.05)
    took = time.monotonic() - t
    j.check(gone, 'the process ends within 2 s of the click (%.1f s)' % took)


def _push_list(receiver):
    """The entries of the last push list the receiver got, or None."""
    import json
    lists = [m[2] for m in receiver.messages() if m[0] == TYPE_FILE_PUSH and m[2]]
    return json.loads(lists[-1].decode('utf-8')) if lists else None


def _rightmost_blue(screen, top):
    """Centre (in the screenshot) of the rightmost blue button below row
    `top`, or None."""
    band = screen[top:]
    blue = np.abs(band.astype(np.int16) - np.array(skin.BK_BLUE)).sum(axis=2) <= 40
    cols = list(np.nonzero(blue.sum(axis=0) >= 10)[0])
    # Runs of blue columns; narrow ones are what shows through the shadow.
    runs = []
    for c in cols:
        if runs and c == runs[-1][1] + 1:
            runs[-1][1] = c
        else:
            runs.append([c, c])
    runs = [r for r in runs if r[1] - r[0] >= 40]
    if not runs:
        return None
    start, end = runs[-1]
    rows = np.nonzero(blue[:, start:end + 1].any(axis=1))[0]
    return ((start + end) // 2, top + (rows[0] + rows[-1]) // 2)


# Another host on the receiver's network, for requests from a stranger.
STRANGER_ADDRESS = '10.77.0.3'

# Sends requests to the sender's port 8080, each on a connection of its own
# from the address before it (a host of the receiver's network), and prints
# what came back for each: the status line, or "no answer" after 10 s.
RAW_REQUESTS = r"""
import socket, sys
data = sys.stdin.buffer.read()
for line in data.split(b'\0'):
    address, request = line.split(b' ', 1)
    s = socket.socket()
    s.bind((address.decode(), 0))
    s.settimeout(10)
    s.connect((sys.argv[1], 8080))
    s.sendall(request)
    reply = b''
    try:
        while b'\r\n' not in reply:
            got = s.recv(4096)
            if not got:
                break
            reply += got
    except socket.timeout:
        pass
    s.close()
    print(reply.split(b'\r\n')[0].decode('latin-1') if reply else 'no answer', flush=True)
"""

STRANGER_ADDRESS = '10.77.0.3'


def _oversized_requests(j):
    """From a stranger and from the receiver: a path of 8,000 characters and
    a Range header of 8 KB, each twice (a server thread lost to the first
    would show as silence). The program answers each (403 to the stranger,
    a refusal or 416 to the receiver) and goes on running."""
    ranges = 'bytes=0-1' + ',0-1' * 2044
    requests = (('an 8,000-character path', b'GET /' + b'5' * 7999 + b' HTTP/1.1\r\nHost: x\r\n\r\n'),
                ('an 8 KB Range header', b'GET /1 HTTP/1.1\r\nHost: x\r\nRange: ' + ranges.encode() + b'\r\n\r\n'))
    sent = [(who, address, what, request)
            for who, address in (('a stranger', STRANGER_ADDRESS), ('the receiver', harness.RECEIVER_ADDRESS))
            for what, request in requests for _ in range(2)]
    j.program.in_receiver_network(['ip', 'addr', 'add', STRANGER_ADDRESS + '/24', 'dev', 'vz1'])
    done = j.program.in_receiver_network(
        [sys.executable, '-c', RAW_REQUESTS, harness.SENDER_ADDRESS],
        stdin=b'\0'.join(address.encode() + b' ' + request for _, address, _, request in sent), timeout=120)
    answers = done.stdout.decode('latin-1').splitlines()
    j.check(len(answers) == len(sent), 'every request was sent (%s)' % answers[-3:])
    for (who, address, what, _), status in zip(sent, answers):
        print('%s (%s), %s: %s' % (who, address, what, status), flush=True)
        if who == 'a stranger':
            ok = status.startswith('HTTP/1.1 403 ')
        else:
            ok = status.split(' ')[1:2] in (['400'], ['414'], ['416'], ['431'])
        j.check(ok, 'the file server answers %s\'s request with %s (%s)' % (who, what, status))
    j.check(bool(j.program.program_pids()), 'the program still runs')


def journey_file_push(j):
    """The user adds a file in the file-push window and pushes it; the
    receiver downloads it from port 8080 with Range requests and, decrypted,
    the bytes are equal. Before the push, oversized requests from a stranger
    and from the receiver are answered, and the server serves on."""
    content = os.urandom(300 * 1024)
    j.start()
    w = j.main_window()
    j.connect_from_list(w)
    source = os.path.join(j.folder, 'pushed.bin')
    with open(source, 'wb') as f:
        f.write(content)
    j.click_picture(w, 'basic/bg-open-folder.png', region=(0, 120, w.w, w.h - 120),
                    what='the casting page shows the file-push button')
    push = j.desk.wait_window('^FilePushWnd$', 10, min_size=(300, 200))
    j.check(push is not None, 'the file-push window opens')
    j.shot('file-push', push)
    _oversized_requests(j)
    j.click_picture(push, 'basic/filepush_en.png', what='the file-push window shows its add tile')
    dialog = j.desk.wait_window('^Open$', 10, min_size=(200, 100))
    j.check(dialog is not None, 'the open-file dialog opens')
    # Owned by the clicked window, the dialog stays above it, keeps it
    # disabled while open and, its process having had the last input, takes
    # the keyboard on Windows by itself.
    owner = j.desk.owner(dialog.id)
    j.check(owner == push.id, 'the open-file dialog is owned by the file-push window (owner %s, file-push '
            'window %s)' % (owner, push.id))
    # Keys typed before the dialog has the keyboard focus go to the window
    # behind it; its file-name box holds the focus within it. Without a
    # window manager, the X server's focus is the one the program gave.
    if not j.wait_for(lambda: j.desk.focused() == dialog.id, 10):
        # The program has done what Windows needs (an owned dialog shown
        # right after the user's click), yet Wine with no window manager now
        # and then leaves the X focus on the owner on a loaded machine: the
        # dialog runs on a thread of its own, whose X connection and focus
        # request race the clicked window's. A user clicks into the dialog
        # then, and so does the journey.
        print('the open-file dialog came up without the focus (on %s): clicked into it' % j.desk.focused(),
              flush=True)
        j.shot('open-dialog-unfocused', dialog)
        j.desk.click(dialog.x + 8, dialog.y + 8)
    j.check(j.wait_for(lambda: j.desk.focused() == dialog.id, 10), 'the open-file dialog takes the keyboard focus '
            '(it has %s)' % j.desk.focused())
    j.desk.type_text(harness.windows_path(source))
    j.desk.key('Return')
    j.check(j.desk.wait_gone('^Open$', 10), 'the open-file dialog closes on Enter')
    j.check(j.wait_for(lambda: ocr.contains(lambda: j.screen(push), 'pushed.bin'), 10),
            'the file\'s row shows its name')
    j.click_picture(push, 'basic/icon_notselect.png', what='the file\'s row shows its tick box')
    j.check(j.find_picture(push, 'basic/icon_select.png', 5) is not None, 'the file is ticked')
    j.shot('file-ticked', push)
    # Delete and Push are the blue buttons of the window's bottom row, Push the right one.
    button = j.wait_for(lambda: _rightmost_blue(j.screen(push), push.h - 90), 5)
    j.check(button is not None, 'the push button is shown')
    j.desk.click(push.x + button[0], push.y + button[1])
    j.check(j.receiver.wait_type(TYPE_FILE_PUSH, 10), 'the receiver gets the push list')
    entries = _push_list(j.receiver)
    j.check(entries and len(entries) == 1 and entries[0].get('fileName') == 'pushed.bin',
            'the push list names the file (%s)' % entries)
    url = '%s/%s' % (entries[0]['url'], entries[0]['fileId'])
    j.check(url.startswith('http://%s:8080/' % harness.SENDER_ADDRESS), 'the file is offered on port 8080 of '
            'the sender\'s address the receiver reaches (%s)' % url)
    out = os.path.join(j.folder, 'downloaded.bin')
    j.receiver.command('download %s %s' % (url, out))
    j.check(j.receiver.wait_command_done(30), 'the receiver\'s download ends')
    events = j.receiver.events()
    j.check(any(e.startswith('http 206 ') for e in events), 'the server answers the Range request with 206 '
            '(%s)' % [e for e in events if e.startswith('http')])
    faults = [e for e in events if e.startswith('fault')]
    j.check(not faults, 'the receiver found no fault (%s)' % faults[:3])
    with open(out, 'rb') as f:
        got = f.read()
    j.check(got == content, 'the downloaded bytes, decrypted, are the file\'s (%d of %d bytes)'
            % (len(got), len(content)))


PATTERN_COLOURS = ((255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255), (255, 0, 255))


def _pattern_colours(picture):
    """How many of the reverse pattern's bright colours cover 2% of the picture."""
    box = (0, 0, picture.shape[1], picture.shape[0])
    return sum(skin.colour_share(picture, box, c, 60) > 0.02 for c in PATTERN_COLOURS)


def _picture_box(screen):
    """(x, y, w, h) of the pattern in a screenshot: the columns and rows a
    quarter of which are its bright colours. Every edge cell row and column
    of the pattern has one such cell, whatever the picture."""
    bright = np.zeros(screen.shape[:2], bool)
    for c in PATTERN_COLOURS:
        bright |= np.abs(screen.astype(np.int16) - np.array(c, np.int16)).sum(axis=2) <= 60
    cols = np.nonzero(bright.mean(axis=0) >= 0.25)[0]
    rows = np.nonzero(bright.mean(axis=1) >= 0.25)[0]
    return int(cols[0]), int(rows[0]), int(cols[-1] - cols[0] + 1), int(rows[-1] - rows[0] + 1)


def journey_reverse_cast(j):
    """The receiver streams H.264 back; the reverse window shows the moving
    pattern; a click in it reaches the receiver as a touch at the mapped
    position."""
    import struct
    width, height = 640, 360
    j.start()
    w = j.main_window()
    j.connect_from_list(w)
    j.announce_edition()
    j.click_text(w, 'TV-Mirror')
    j.check(j.receiver.wait_type(TYPE_TV_MIRROR_START, 10), 'the receiver gets the reverse-casting request')
    j.receiver.command('send %d' % TYPE_IS_SPEAKER)  # the sender presents: its input reaches the receiver
    j.receiver.command('reverse %d %d 450' % (width, height))
    mirror = j.desk.wait_window('^TV-Mirror$', 15, min_size=(200, 100))
    j.check(mirror is not None, 'the reverse window "TV-Mirror" opens')
    shown = j.wait_for(lambda: (lambda s: [s] if _pattern_colours(s) >= 4 else None)(j.screen(mirror)), 10)
    j.shot('reverse-window', mirror)
    j.check(shown is not None, 'the reverse window shows the pattern\'s colours (%d)'
            % _pattern_colours(j.screen(mirror)))
    first = shown[0].astype(np.int16)
    j.check(j.wait_for(lambda: np.abs(j.screen(mirror).astype(np.int16) - first).mean() > 10, 5),
            'the picture moves')
    # The window's client area (inside the frame Wine draws) stands for the whole stream.
    cx, cy, cw, ch = _picture_box(j.screen(mirror))
    x, y = cw * 3 // 4, ch // 3
    j.desk.click(mirror.x + cx + x, mirror.y + cy + y)
    j.check(j.receiver.wait_type(TOUCH_UP, 10), 'the click reaches the receiver as a touch')
    downs = [m[2] for m in j.receiver.messages() if m[0] == TOUCH_DOWN]
    j.check(len(downs) == 1 and downs[0] is not None, 'one touch down arrives (%d)' % len(downs))
    tx, ty = struct.unpack('>ii', downs[0][:8])
    want = (width * x // cw, height * y // ch)
    j.check(abs(tx - want[0]) <= 1 and abs(ty - want[1]) <= 1,
            'the touch is at the mapped position (%d, %d; expected %s)' % (tx, ty, want))

    # The toolbar, folded to one button at the window's right edge.
    right = (mirror.w - 200, 0, 200, mirror.h)
    aside = (mirror.x + cx + cw // 3, mirror.y + cy + ch // 2)  # in the picture, off the toolbar
    expand = j.find_picture(mirror, _toolbar_picture(j, 1051), 10, region=right)
    j.shot('reverse-toolbar-folded', mirror)
    j.check(expand is not None, 'the folded toolbar shows its button at the window\'s right edge')
    j.check(abs(expand[1] - (mirror.y + cy + ch // 2)) <= 3, 'the folded toolbar is centred on the window\'s height')
    j.desk.click(*expand)
    j.desk.move(*aside)
    shown = {n: j.find_picture(mirror, _toolbar_picture(j, n), 10, region=right)
             for n in (1055, 1057, 1045, 1047, 1053, 1049)}
    j.shot('reverse-toolbar-open', mirror)
    j.check(all(shown.values()), 'the click opens the toolbar: home, back, annotate, clear, fold, annotation off (%s)'
            % ', '.join(str(n) for n, at in shown.items() if not at))
    j.check(shown[1055][1] < shown[1057][1] < shown[1045][1] < shown[1047][1] < shown[1053][1] < shown[1049][1],
            'the buttons stand one below the other in their order')
    j.check(j.find_picture(mirror, _toolbar_picture(j, 1051), 0, region=right) is None,
            'the folded button is gone from the open toolbar')

    j.desk.click(*shown[1055])
    key = j.receiver.wait_type(TYPE_KEY_EVENT, 10)
    j.check(key, 'the home button sends the receiver\'s home key')
    keys = [m[2] for m in j.receiver.messages() if m[0] == TYPE_KEY_EVENT]
    j.check(keys and keys[0] == struct.pack('>I', 63236), 'the home key\'s code is 63236 (%r)' % keys[:1])
    j.desk.click(*shown[1057])
    j.check(j.receiver.wait_type(TYPE_KEY_BACK, 10), 'the back button sends the receiver\'s back key')
    j.desk.click(*shown[1045])
    j.check(j.receiver.wait_type(TYPE_ANNOTATION, 10), 'the annotate button switches annotation on')
    j.desk.click(*aside)
    j.check(j.receiver.wait_type(TYPE_ANNOTATION_DOWN, 10), 'a click in the picture now draws on the receiver')
    j.desk.click(*shown[1049])
    j.check(j.receiver.wait_type(TYPE_ANNOTATION, 10, count=2), 'the annotation-off button switches it off')
    modes = [m[2] for m in j.receiver.messages() if m[0] == TYPE_ANNOTATION]
    j.check(modes[:2] == [struct.pack('>I', 1), struct.pack('>I', 0)], 'on, then off (%r)' % modes[:2])
    downs = [m for m in j.receiver.messages() if m[0] == TOUCH_DOWN]
    j.check(len(downs) == 1, 'no click on the toolbar reaches the receiver as a touch (%d)' % len(downs))

    j.desk.click(*shown[1053])
    j.desk.move(*aside)
    # The folded button is shown before the open toolbar is gone from the
    # screen: one screenshot must show the one without the other.
    folded, home = _toolbar_picture(j, 1051), _toolbar_picture(j, 1055)

    def folded_alone():
        screen = j.screen(mirror)
        return bool(skin.find_picture(screen, folded, right)) and not skin.find_picture(screen, home, right)
    j.check(j.find_picture(mirror, folded, 10, region=right) is not None,
            'the fold button folds the toolbar to its one button again')
    j.check(j.wait_for(folded_alone, 10), 'the folded toolbar shows no other button')


def _toolbar_picture(j, number):
    """A button of the reverse window's toolbar as the program shows it: its
    picture (the program's resources) over black, cut to the pixels of half
    alpha and more (the button's shape). Written to the journey's folder;
    returns the path."""
    from PIL import Image
    source = os.path.join(harness.REPO, 'resources', 'program', 'pictures', 'toolbar_%d.png' % number)
    pic = np.asarray(Image.open(source).convert('RGBA')).astype(np.float32)
    alpha = pic[:, :, 3:4] / 255
    shown = np.zeros(pic.shape, np.uint8)
    shown[:, :, :3] = (pic[:, :, :3] * alpha).round()
    shown[:, :, 3] = np.where(pic[:, :, 3] >= 128, 255, 0)
    path = os.path.join(j.folder, 'toolbar_%d_shown.png' % number)
    Image.fromarray(shown).save(path)
    return path


# LANG as Wine reads it, the language folder, and tesseract's language.
LANGUAGES = [('en_US.UTF-8', 'en_US', 'eng'), ('zh_CN.UTF-8', 'zh_CN', 'chi_sim'),
             ('ja_JP.UTF-8', 'Japanese_Japan', 'jpn'), ('ko_KR.UTF-8', 'Korean_Korea', 'kor'),
             ('hu_HU.UTF-8', 'Hungarian_Hungary', 'hun')]


def _lang_text(folder, key):
    path = os.path.join(harness.REPO, 'resources', 'lang', folder, 'receivers.ini')
    with open(path, encoding='utf-8') as f:
        for line in f:
            if line.split('=', 1)[0].strip() == key:
                return line.split('=', 1)[1].strip()
    raise KeyError(key)


def _share_read(expected, read):
    """Share of the expected text's letters (spaces left out) found in what was read."""
    want = [c for c in expected if not c.isspace()]
    pool = [c for c in read if not c.isspace()]
    hit = 0
    for c in want:
        if c in pool:
            pool.remove(c)
            hit += 1
    return hit / max(1, len(want))


class Locales:
    """The five locales in a folder for LOCPATH (the machine may have none of
    them installed), made with localedef one after the other in the
    background, in the order the runs need them: each takes seconds of
    processor time, and a run waits only for its own, made while the run
    before it goes on. A locale is made under another name and renamed
    whole, so a run that was stopped leaves none half made."""

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self._done = {locale: threading.Event() for locale, _, _ in LANGUAGES}
        self._stopped = False
        self._making = None
        self._thread = threading.Thread(target=self._make_all, daemon=True)
        self._thread.start()

    def _make_all(self):
        for locale, _, _ in LANGUAGES:
            path = os.path.join(self.folder, locale)
            if not os.path.isdir(path) and not self._stopped:
                shutil.rmtree(path + '.part', ignore_errors=True)
                name, charset = locale.split('.')
                self._making = subprocess.Popen(['localedef', '-i', name, '-f', charset, path + '.part'],
                                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                if self._stopped:
                    self._making.kill()
                self._making.wait()
                if os.path.isdir(path + '.part') and not self._stopped:
                    os.rename(path + '.part', path)
            self._done[locale].set()

    def made(self, locale, timeout=120):
        """Whether the locale is there, once its localedef has ended."""
        self._done[locale].wait(timeout)
        return os.path.isdir(os.path.join(self.folder, locale))

    def stop(self):
        self._stopped = True
        if self._making and self._making.poll() is None:
            self._making.kill()
        self._thread.join(30)


def _generated_locales(folder):
    """The folder with all five locales made."""
    locales = Locales(folder)
    for locale, _, _ in LANGUAGES:
        locales.made(locale)
    return folder


def journey_languages(j):
    """Each of the five languages shows its own texts in its own script, with
    no missing-glyph boxes, on a machine without CJK fonts."""
    locales = Locales(os.path.join(j.args.out, 'locales'))
    try:
        for locale, folder, tess in LANGUAGES:
            j.check(locales.made(locale), 'the locale %s is made' % locale)
            _shows_its_language(j, locales.folder, locale, folder, tess)
    finally:
        locales.stop()


def _shows_its_language(j, locales, locale, folder, tess):
    # A run of its own per language: each start empties its run's folder.
    # No receiver: the not-connected box is what a start without one shows.
    j.folder = os.path.join(j.args.out, j.name, folder)
    j.shots = os.path.join(j.folder, 'shots')
    j.start(env={'LANG': locale, 'LC_ALL': locale, 'LOCPATH': locales}, receiver=False)
    w = j.main_window()
    expected = _lang_text(folder, 'STRID_NOTCONNECTBOX_CONNECT')
    box = (0, 260, w.w, 90)
    enough = lambda t: _share_read(expected, t.replace(' ', '')) >= 0.7  # noqa: E731
    # What is checked here is the script, not how soon: on a loaded
    # 2-core machine a CJK screen read alone takes several seconds, and
    # the first paint comes up to 15 s after the window.
    read = j.wait_for(lambda: (lambda t: t if enough(t) else None)(
        ocr.text(lambda: j.screen(w), box, lang=tess, enough=enough).replace(' ', '')), 30, step=0.5)
    j.shot('not-connected-' + folder, w)
    got = read if read is not None else ocr.text(j.screen(w), box, lang=tess)
    j.check(read is not None, '%s: the not-connected box reads "%s" (read "%s", %.0f%%)'
            % (locale, expected, got, 100 * _share_read(expected, got)))
    j.program.stop()


JOURNEYS = {
    'startup': (journey_startup, 90),
    'close': (journey_close, 90),
    'close_while_casting': (journey_close_while_casting, 120),
    'minimise_to_tray': (journey_minimise_to_tray, 90),
    'dongle_mode': (journey_dongle_mode, 90),
    'desktop_cast': (journey_desktop_cast, 180),
    'connect_by_entry': (journey_connect_by_entry, 180),
    'window_cast': (journey_window_cast, 180),
    'receiver_leaves': (journey_receiver_leaves, 300),
    'settings': (journey_settings, 240),
    'receive_files': (journey_receive_files, 180),
    'unusual_offers': (journey_unusual_offers, 240),
    'close_while_receiving': (journey_close_while_receiving, 120),
    'file_push': (journey_file_push, 180),
    'reverse_cast': (journey_reverse_cast, 180),
    'languages': (journey_languages, 240),
    'update': (update.journey_update, 420),
    'system_sound': (system_sound.journey_system_sound, 180),
    'system_sound_polled': (system_sound.journey_system_sound_polled, 120),
    'link_outage': (link.journey_link_outage, 180),
    'dead_link': (link.journey_dead_link, 240),
    'dead_link_stop': (link.journey_dead_link_stop, 180),
    'slow_link': (link.journey_slow_link, 180),
    'slow_link_adaptive': (link.journey_slow_link_adaptive, 180),
    'slow_link_lossy': (link.journey_slow_link_lossy, 180),
    'slow_link_goodbye': (link.journey_slow_link_goodbye, 180),
    'link_outage_text_field': (link.journey_link_outage_text_field, 240),
}
JOURNEYS.update(duplication.JOURNEYS)
JOURNEYS.update(system_sound.JOURNEYS)


def watch_limit():
    """10 s before CTest's limit (VZ_TEST_TIMEOUT seconds after VZ_TEST_STARTED)
    prints where every thread of the journey stands and fails it, so a hang
    explains itself and the run's clean-up still ends the program."""
    limit = int(os.environ.get('VZ_TEST_TIMEOUT', '0'))
    if limit <= 10:
        return
    started = float(os.environ.get('VZ_TEST_STARTED', time.time()))

    def expire(signum, frame):
        print('\n[watchdog] the journey is still running 10 s before its limit of %d s; its threads:'
              % limit, flush=True)
        faulthandler.dump_traceback(file=sys.stdout, all_threads=True)
        raise JourneyFailed('still running 10 s before its limit of %d s' % limit)

    signal.signal(signal.SIGALRM, expire)
    signal.alarm(max(1, int(started + limit - 10 - time.time())))


# The exit status of a journey that failed because a wineserver of its run
# aborted (Wine 8's server does now and then, on a race in its socket
# polling): tools/test-slot.sh runs such a journey once more.
WINE_ABORTED = 75


def wineserver_abort(folder):
    """The first line a wineserver of the run wrote of an assertion that
    failed, in the logs under the journey's folder; None without one."""
    for root, dirs, files in os.walk(folder):
        # A prefix's own tree holds thousands of Wine's files and none of
        # the servers' logs, which lie at its top.
        dirs[:] = [d for d in dirs if d not in ('drive_c', 'dosdevices')]
        for name in files:
            if not name.endswith('.log'):
                continue
            try:
                with open(os.path.join(root, name), errors='replace') as f:
                    for line in f:
                        if line.startswith('wineserver') and 'Assertion' in line:
                            return line.strip()
            except OSError:
                continue
    return None


def main():
    watch_limit()
    p = argparse.ArgumentParser()
    p.add_argument('--exe', required=True)
    p.add_argument('--receiver', required=True)
    p.add_argument('--out', required=True)
    p.add_argument('--pattern', help='vz_pattern_window.exe, for window casting')
    p.add_argument('--packages', help='the release packages of versions N and N+1, for the update')
    p.add_argument('--audio-standin', help='the audio stand-in (mmdevapi.dll), for the system-sound journeys')
    p.add_argument('--dxgi-standin', help='the folder of the stand-in dxgi.dll and d3d11.dll')
    p.add_argument('name', choices=sorted(JOURNEYS))
    args = p.parse_args()
    fn, _ = JOURNEYS[args.name]
    j = Journey(args, args.name)
    rc = 0
    try:
        fn(j)
        print('journey %s passed in %.1f s' % (args.name, time.monotonic() - j.t0), flush=True)
    except Exception as e:  # every failure ends with the screenshots' folder
        if not isinstance(e, JourneyFailed):
            traceback.print_exc()
        print('FAILED %s: %s' % (args.name, e), flush=True)
        j.describe_screen()
        rc = 1
        aborted = wineserver_abort(j.folder)
        if aborted:
            print('a wineserver of the run aborted (%s): a defect of Wine\'s, not the program\'s' % aborted,
                  flush=True)
            rc = WINE_ABORTED
    finally:
        signal.alarm(0)
        try:
            j.finish()
        except Exception:
            traceback.print_exc()
    if rc:
        print('screenshots: %s' % j.shots, flush=True)
        log = os.path.join(j.folder, 'program.log')
        if os.path.exists(log):
            # The end of it here too: a suite's build folder may be gone by
            # the time anyone looks (a crash's backtrace is in it).
            with open(log, errors='replace') as f:
                tail = f.readlines()[-60:]
            print('program output: %s, last %d lines:' % (log, len(tail)), flush=True)
            sys.stdout.write(''.join('  | ' + line for line in tail))
            sys.stdout.flush()
    return rc


if __name__ == '__main__':
    sys.exit(main())
