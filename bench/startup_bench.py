#!/usr/bin/python3
"""Start-up benchmark (run by bench/run_startup_bench.sh, which provides the
display and the Wine prefix template):

  startup_bench.py --exe Vantalo.exe --floor startup_floor.exe
                   --receiver vz_receiver_tool.exe --out DIR [--runs 5]

Starts the real program as tools/start-program.sh starts it (its Wine
settings, a private network namespace through tools/netns-run.sh and
tools/wine.sh, a fresh copy of the prefix template whose wineserver is
booted first), with the fake receiver in a second namespace answering
discovery at once, and reads the phases the program marks
(base/startup_trace.h) against the moment of the launch. The floor is the
same start of startup_floor.exe, a program that only shows an empty window.

What a user sees is read from outside as well: while the program starts,
the middle of the screen is grabbed every 20 ms or so (XGetImage), and once
the receiver is listed its row (the name read with tesseract, the blue
Connect button beside it) is looked up in the last grab; the row counts as
on the screen from the first grab whose row matches the last one (nine
pixels in ten within a fade's last tenth), counted from the program's launch
(the Wine loader started in a booted prefix with the receiver listening, as
on a PC that is on in a room whose display is on).

Prints the median of the runs for each phase beside the floor and the two
goals: first paint at most the floor + 0.3 s, the receiver's row on the
screen at most 1.0 s after the program's launch."""
import argparse
import ctypes
import os
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, '..'))
sys.path.insert(0, os.path.join(REPO, 'tests', 'journeys'))

import desktop  # noqa: E402
import harness  # noqa: E402
import journeys  # noqa: E402
import ocr  # noqa: E402

PHASES = ['process-start', 'skin-loaded', 'font-loaded', 'first-paint', 'first-probe-sent',
          'first-reply-listed', 'row-on-screen']
LABELS = {'row-on-screen': 'row on the screen (outside)',
          'process-start': 'process start', 'skin-loaded': 'skin loaded', 'font-loaded': 'font loaded',
          'first-paint': 'first paint', 'first-probe-sent': 'first discovery probe sent',
          'first-reply-listed': 'first reply listed'}
PAINT_GOAL_OVER_FLOOR = 0.3
LISTED_GOAL = 1.0
# The part of the 1920x1080 screen the centred main window covers.
WATCH_BOX = (400, 150, 1120, 780)
WATCH_PERIOD = 0.02


class ScreenWatch(threading.Thread):
    """Grabs WATCH_BOX of the screen until stopped, each grab halved and in
    grey, with the moment (seconds since 1970) it was taken."""

    def __init__(self):
        super().__init__(daemon=True)
        self.desk = desktop.Desktop()  # a connection of this thread's own
        self.frames = []
        self.grabs = 0
        self.first = time.time()
        self.last = self.first
        self.stopping = threading.Event()

    def grab(self):
        x, y, w, h = WATCH_BOX
        p = desktop._X.XGetImage(self.desk._dpy, self.desk._root, x, y, w, h, desktop._ALL_PLANES,
                                 desktop._Z_PIXMAP)
        if not p:
            return None
        img = ctypes.cast(p, ctypes.POINTER(desktop._XImage)).contents
        raw = ctypes.string_at(img.data, img.bytes_per_line * img.height)
        bpl = img.bytes_per_line
        img.destroy_image(p)
        a = np.frombuffer(raw, np.uint8).reshape(h, bpl)[::2, :w * 4].reshape(h // 2, w, 4)[:, ::2, :3]
        return a.max(axis=2)

    def run(self):
        while not self.stopping.is_set():
            before = time.time()
            a = self.grab()
            after = time.time()
            # Only changes are kept: the screen stays black for seconds while
            # the namespaces and the prefix come up.
            if a is not None and (not self.frames or not np.array_equal(a, self.frames[-1][1])):
                self.frames.append(((before + after) / 2, a))
            self.grabs += 1
            self.last = after
            time.sleep(max(0.0, WATCH_PERIOD - (after - before)))

    def stop(self):
        self.stopping.set()
        self.join(timeout=10)
        self.desk.close()


def row_on_screen(watch):
    """Seconds since 1970 from which the receiver's row (name and Connect
    button) is on the screen as it stands at the end, or None. Also the
    grab period's median, in seconds."""
    if len(watch.frames) < 2:
        return None, None
    j = journeys.Journey(argparse.Namespace(exe=None, receiver=None, out='/tmp', pattern=None, name='watch'),
                         'watch')
    try:
        w = next(iter(j.desk.windows(journeys.TITLE)), None)
        if w is None:
            return None, None
        name = ocr.find(j.screen(w), journeys.RECEIVER_NAME)
        if name is None:
            return None, None
        where = (name[0] + w.x, name[1] + w.y)
        button = j.row_button(w, where)
        if button is None:
            return None, None
    finally:
        j.desk.close()
    # The row from the name's left to the button's right, in halved grab
    # coordinates.
    x0 = (where[0] - 60 - WATCH_BOX[0]) // 2
    x1 = (button[0] + 30 - WATCH_BOX[0]) // 2
    y0 = (button[1] - 16 - WATCH_BOX[1]) // 2
    y1 = (button[1] + 16 - WATCH_BOX[1]) // 2
    if x0 < 0 or y0 < 0 or x1 * 2 > WATCH_BOX[2] or y1 * 2 > WATCH_BOX[3]:
        return None, None
    final = watch.frames[-1][1][y0:y1, x0:x1].astype(np.int16)
    tolerance = np.maximum(12, final // 10)

    def shown(frame):
        return (np.abs(frame[y0:y1, x0:x1].astype(np.int16) - final) <= tolerance).mean() >= 0.9

    marks = [shown(f) for _, f in watch.frames]
    period = (watch.last - watch.first) / max(1, watch.grabs)
    for i in range(len(marks)):
        if all(marks[i:]):
            return watch.frames[i][0], period
    return None, period


def wine_env(exe, prefix):
    """The environment tools/start-program.sh gives a run."""
    env = dict(os.environ)
    for k in ('VZ_NETNS_PEER', 'VZ_NETNS_PEER_PREFIX', 'VZ_HOST_NETWORK'):
        env.pop(k, None)
    choice = harness.wine_choice(exe)
    env.update(WINEARCH=choice['WINEARCH'], WINESERVER=choice['WINESERVER'],
               WINEPREFIX=prefix, VZ_NETNS_PREFIX=prefix, VZ_NETNS_DESKTOP='1', WINEDEBUG='-all',
               WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d')
    return env


def read_trace(path):
    """Each phase's first mark, in seconds since 1970."""
    phases = {}
    for phase, ms in journeys.read_pairs(path, str):
        phases.setdefault(phase, ms / 1000.0)
    return phases


def one_run(exe, receiver_exe, folder, last_phases, timeout=60, watch_row=False):
    """Phase times of one start, in seconds after the launch (missing phases
    left out). The run ends once every phase of |last_phases| is marked (in
    any order: a window fading in is first seen after the discovery may have
    listed the receiver) or at the time-out; with watch_row a second later,
    and 'row-on-screen' (read from outside) and 'grab-period' are added."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    prefix = os.path.join(folder, 'prefix')
    peer_prefix = os.path.join(folder, 'receiver-prefix')
    prefixes = [prefix, peer_prefix] if receiver_exe else [prefix]
    harness._fresh_prefixes(*prefixes)
    for p in prefixes:  # the display has none, as tools/start-program.sh would tell Wine
        harness.no_window_manager(p)
    env = wine_env(exe, prefix)
    launched = os.path.join(folder, 'launched')
    trace = os.path.join(folder, 'trace.txt')
    env.update(journeys.trace_env(trace))
    ready = ''
    if receiver_exe:
        rfolder = os.path.join(folder, 'receiver')
        os.makedirs(os.path.join(rfolder, 'commands'))
        ready = os.path.join(rfolder, 'ready')
        env['VZ_NETNS_PEER'] = ' '.join(harness._quote(a) for a in [
            os.path.join(REPO, 'tools', 'wine.sh'), receiver_exe, '--dir', rfolder,
            '--address', harness.RECEIVER_ADDRESS, '--name', 'Meeting Room', '--silent', '0']) \
            + ' >%s 2>&1' % harness._quote(os.path.join(rfolder, 'tool.log'))
        env['VZ_NETNS_PEER_PREFIX'] = peer_prefix
    # Inside the namespace, once the prefix's server is booted (and the
    # receiver listens): note the launch and start the program as
    # tools/start-program.sh does.
    command = [os.path.join(REPO, 'tools', 'netns-run.sh'), os.path.join(HERE, 'timed_launch.sh'), ready,
               launched, exe]
    if receiver_exe:
        command.append('--soft')
    log = open(os.path.join(folder, 'run.log'), 'w')
    watch = ScreenWatch() if watch_row else None
    if watch:
        watch.start()
    proc = subprocess.Popen(command, cwd=REPO, env=env, stdin=subprocess.DEVNULL, stdout=log,
                            stderr=subprocess.STDOUT, start_new_session=True)
    try:
        end = time.monotonic() + timeout
        while time.monotonic() < end and not set(last_phases) <= set(read_trace(trace)) \
                and proc.poll() is None:
            time.sleep(0.1)
        if watch:
            time.sleep(1.0)  # the row's fade and paint
            watch.stop()
            row, period = row_on_screen(watch)
    finally:
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGTERM)
            try:
                proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait(timeout=10)
        log.close()
        server = env['WINESERVER']
        for p in ('prefix', 'receiver-prefix'):
            path = os.path.join(folder, p)
            if os.path.isdir(path):
                subprocess.run([server, '-k'], env=dict(os.environ, WINEPREFIX=path), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=20)
                shutil.rmtree(path, ignore_errors=True)
    try:
        with open(launched) as f:
            t0 = float(f.read().strip())
    except (FileNotFoundError, ValueError):
        return {}
    phases = {k: v - t0 for k, v in read_trace(trace).items()}
    if watch:
        if row is not None:
            phases['row-on-screen'] = row - t0
            phases['grab-period'] = period
    return phases


def median(values):
    return statistics.median(values) if values else None


def fmt(value):
    return '%.3f' % value if value is not None else '-'


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('--exe', required=True)
    p.add_argument('--floor', required=True)
    p.add_argument('--receiver', required=True)
    p.add_argument('--out', required=True)
    p.add_argument('--runs', type=int, default=5)
    args = p.parse_args()

    program, floor = [], []
    for i in range(args.runs):
        floor.append(one_run(args.floor, None, os.path.join(args.out, 'floor-%d' % i), ['first-paint']))
        program.append(one_run(args.exe, args.receiver, os.path.join(args.out, 'program-%d' % i),
                               ['first-paint', 'first-reply-listed'], watch_row=True))
        print('run %d: program %s; floor %s' % (
            i + 1, ' '.join('%s=%s' % (k, fmt(program[-1].get(k))) for k in PHASES),
            ' '.join('%s=%s' % (k, fmt(floor[-1].get(k))) for k in ('process-start', 'first-paint'))),
            flush=True)

    with open('/proc/loadavg') as f:
        load = ' '.join(f.read().split()[:3])
    periods = [r['grab-period'] for r in program if 'grab-period' in r]
    print()
    print('load average at the end: %s; screen grabbed every %.0f ms (median of the runs)' % (
        load, 1000 * (median(periods) or 0)))
    print('Seconds after the program\'s launch, median of %d runs (runs that reached the phase):' % args.runs)
    print('%-28s %10s %10s %6s' % ('phase', 'program', 'floor', 'runs'))
    medians = {}
    for phase in PHASES:
        values = [r[phase] for r in program if phase in r]
        floor_values = [r[phase] for r in floor if phase in r]
        medians[phase] = median(values)
        print('%-28s %10s %10s %6d' % (LABELS[phase], fmt(medians[phase]), fmt(median(floor_values)), len(values)))
    floor_paint = median([r['first-paint'] for r in floor if 'first-paint' in r])
    paint, listed = medians['first-paint'], medians['row-on-screen']
    ok = True
    if paint is None or floor_paint is None:
        print('goal first paint <= floor + %.1f s: not measured' % PAINT_GOAL_OVER_FLOOR)
        ok = False
    else:
        met = paint <= floor_paint + PAINT_GOAL_OVER_FLOOR
        ok = ok and met
        print('goal first paint <= floor + %.1f s: %.3f <= %.3f: %s' % (
            PAINT_GOAL_OVER_FLOOR, paint, floor_paint + PAINT_GOAL_OVER_FLOOR, 'met' if met else 'NOT met'))
    if listed is None:
        print('goal receiver\'s row on the screen <= %.1f s: not measured' % LISTED_GOAL)
        ok = False
    else:
        met = listed <= LISTED_GOAL
        ok = ok and met
        print('goal receiver\'s row on the screen <= %.1f s after the launch: %.3f: %s' % (
            LISTED_GOAL, listed, 'met' if met else 'NOT met'))
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
