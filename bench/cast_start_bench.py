#!/usr/bin/python3
"""Cast-start benchmark (run by bench/run_cast_start_bench.sh, which provides
the display and the Wine prefix template):

  cast_start_bench.py --exe Vantalo.exe --receiver vz_receiver_tool.exe
                      --out DIR [--runs 3] [--casts 3] [--receiver-cores 4,5]
                      [--code-prompt]

Starts the real program as tools/start-program.sh starts it, with the fake
receiver program in a second namespace (a receiver that asks for no casting
code, so the code check lets the cast start at once, as with a remembered
code), connects to the receiver from the list as a user does, then clicks
One-click Casting --casts times (stopping the cast in between) and reads, for
each click, the phases the program marks (base/startup_trace.h) and the
receiver's arrivals (its own clock) against the moment the click left the
X server's input queue. Each run is a new start of the program: its first
cast is the cold one a presenter meets first, the later ones are warm.
With --code-prompt the receiver asks for its casting code: the first cast of
each start shows the prompt, the code is typed and that cast is counted from
the OK click (a presenter's wait after OK), with what the program did
while the prompt was shown before it (negative); later casts, the code
remembered, from the start button as before.
Prints the median of each phase, in milliseconds after the click, with the
load average, and the goal: the first picture at the receiver at most
150 ms after the click. --receiver-cores runs the receiver program on CPUs
of its own: a receiver is a device apart from the PC, so a measurement of
the program on two cores keeps the receiver's work off them."""
import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, '..'))
sys.path.insert(0, os.path.join(REPO, 'tests', 'journeys'))

import harness  # noqa: E402
import journeys  # noqa: E402

TYPE_VIDEO_FRAME = journeys.TYPE_VIDEO_FRAME
TYPE_MIRROR_START = journeys.TYPE_MIRROR_START
TYPE_MIRROR_STOP = journeys.TYPE_MIRROR_STOP
GOAL_MS = 150.0

# (label, where it is read: a program phase or a receiver arrival)
PHASES = [
    ('click reaches the page', ('program', 'cast-click')),
    ('start thread runs', ('program', 'cast-start-thread')),
    ('casting code checked', ('program', 'cast-code-checked')),
    ('StartRecord', ('program', 'cast-start-record')),
    ('record thread runs', ('program', 'cast-record-thread')),
    ('capture pass begins', ('program', 'cast-pass-start')),
    ('pass buffers ready', ('program', 'cast-pool-ready')),
    ('first screen read begins', ('program', 'cast-grab-begin')),
    ('first grab', ('program', 'cast-first-grab')),
    ('encoder open', ('program', 'cast-encoder-open')),
    ('TYPE_MIRROR_START sent', ('program', 'cast-mirror-start-sent')),
    ('TYPE_MIRROR_START at the receiver', ('receiver', TYPE_MIRROR_START)),
    ('receiver\'s answer at the program', ('program', 'cast-receiver-answer')),
    ('first picture encoded', ('program', 'cast-first-encoded')),
    ('first picture sent', ('program', 'cast-first-picture-sent')),
    ('first picture at the receiver', ('receiver', TYPE_VIDEO_FRAME)),
]
LAST = 'first picture at the receiver'


def cast_phases(trace, arrivals, click_ms, since_ms=None):
    """Milliseconds after the click of each phase of the cast begun at since_ms
    (the click itself unless given: a cast counted from OK on the prompt was
    begun at the start button, and what it did while the prompt was shown
    comes out negative)."""
    since_ms = click_ms if since_ms is None else since_ms
    got = {}
    for label, (side, key) in PHASES:
        if side == 'program':
            times = [t for p, t in trace if p == key and t >= since_ms - 50]
        else:
            times = [t for m, t in arrivals if m == key and t >= since_ms]
        if times:
            got[label] = times[0] - click_ms
    # Phases a diagnostic build marks beyond those above.
    known = {key for _, (side, key) in PHASES if side == 'program'}
    for p, t in trace:
        if p.startswith('cast-') and p not in known and t >= since_ms - 50:
            got.setdefault(p, t - click_ms)
    return got


def load_average():
    with open('/proc/loadavg') as f:
        return ' '.join(f.read().split()[:3])


def one_run(args, index):
    """The phases of each cast of one start of the program (a list of dicts;
    'from' tells whether a cast is counted from the start button or from OK
    on the casting-code prompt)."""
    folder = os.path.join(args.out, 'run-%d' % index)
    ns = argparse.Namespace(exe=args.exe, receiver=args.receiver, out=args.out, pattern=None,
                            name='run-%d' % index)
    j = journeys.Journey(ns, 'run-%d' % index)
    trace = os.path.join(folder, 'trace.txt')
    casts = []
    try:
        j.program = harness.Program(args.exe, args.receiver, folder, env=journeys.trace_env(trace),
                                    receiver_name=journeys.RECEIVER_NAME,
                                    receiver_args=[] if args.code_prompt else ['--code', '0'],
                                    receiver_cores=args.receiver_cores).start()
        os.makedirs(j.shots, exist_ok=True)
        w = j.main_window(timeout=30)
        j.connect_from_list(w)
        j.check(j.receiver.wait_type(journeys.TYPE_AES_KEY, 10), 'the key exchange is done')
        start = j.wait_text(w, 'One-click Casting', 10)
        j.check(start is not None, '"One-click Casting" is shown')
        arrivals_file = j.receiver.file('arrivals.txt')
        for k in range(args.casts):
            time.sleep(1.0)  # an idle program, as a presenter's click finds it
            frames_before = j.receiver.types().count(TYPE_VIDEO_FRAME)
            load = load_average()
            click_ms = pressed_ms = j.desk.timed_click(*start, hover=0.1)
            counted_from = 'start button'
            if args.code_prompt and k == 0:
                # The receiver asks for its code once: the cast starts at OK.
                j.check(j.answer_code_prompt(w), 'the first cast asks for the casting code')
                click_ms, counted_from = j.ok_clicked_ms, 'OK'
            j.check(j.receiver.wait(lambda r: r.types().count(TYPE_VIDEO_FRAME) > frames_before, 20),
                    'cast %d: a picture reaches the receiver' % (k + 1))
            got = cast_phases(journeys.read_pairs(trace, str), journeys.read_pairs(arrivals_file, int),
                              click_ms, pressed_ms)
            got['load'] = load
            got['from'] = counted_from
            casts.append(got)
            print('run %d cast %d from %s (load %s): %s' % (index + 1, k + 1, counted_from, load, ' '.join(
                '%s=%.0f' % (str(key).replace('cast-', ''), got[label]) for label, (_, key) in PHASES
                if label in got) + ''.join(' %s=%.0f' % (k[5:], v) for k, v in sorted(got.items(), key=lambda kv: str(kv[1]))
                                           if k.startswith('cast-'))), flush=True)
            time.sleep(0.5)
            stop = j.find_picture(w, 'basic/stop.png', 10, region=(0, 120, w.w, w.h - 120))
            j.check(stop is not None, 'the stop button is shown while casting')
            stops = j.receiver.types().count(TYPE_MIRROR_STOP)
            j.desk.click(*stop)
            j.check(j.receiver.wait(lambda r: r.types().count(TYPE_MIRROR_STOP) > stops, 10),
                    'the receiver gets TYPE_MIRROR_STOP')
            j.check(j.wait_text(w, 'One-click Casting', 10) is not None, 'the page is idle again')
    except journeys.JourneyFailed as e:
        print('run %d failed: %s (screenshots in %s)' % (index + 1, e, j.shots), flush=True)
    finally:
        j.finish()
    return casts


def summary(title, casts):
    print()
    print('%s: milliseconds after the click, median of %d casts (min-max):' % (title, len(casts)))
    prev = 0.0
    for label, _ in PHASES:
        values = [c[label] for c in casts if label in c]
        if not values:
            print('  %-36s %8s' % (label, '-'))
            continue
        m = statistics.median(values)
        print('  %-36s %8.1f   step %+7.1f   (%.0f-%.0f, %d casts)' % (label, m, m - prev, min(values), max(values),
                                                                      len(values)))
        prev = m
    values = [c[LAST] for c in casts if LAST in c]
    return statistics.median(values) if values else None


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('--exe', required=True)
    p.add_argument('--receiver', required=True)
    p.add_argument('--out', required=True)
    p.add_argument('--runs', type=int, default=3)
    p.add_argument('--casts', type=int, default=3)
    p.add_argument('--receiver-cores', help='CPUs for the receiver program (taskset list)')
    p.add_argument('--code-prompt', action='store_true',
                   help='a receiver that asks for its casting code: the first cast of each start is '
                        'counted from OK on the prompt')
    args = p.parse_args()

    first, later = [], []
    for i in range(args.runs):
        casts = one_run(args, i)
        first += casts[:1]
        later += casts[1:]
    print('\nload average at the clicks: %s' % ', '.join(c['load'] for c in first + later))
    ok = True
    first_title = 'first cast of a start, from OK on the casting-code prompt' if args.code_prompt \
        else 'first cast of a start'
    for title, casts in ((first_title, first), ('later casts', later)):
        if not casts:
            continue
        m = summary(title, casts)
        met = m is not None and m <= GOAL_MS
        ok = ok and met
        print('goal click -> first picture at the receiver <= %.0f ms (%s): %s: %s' % (
            GOAL_MS, title, '-' if m is None else '%.1f' % m, 'met' if met else 'NOT met'))
    return 0 if ok and first else 1


if __name__ == '__main__':
    sys.exit(main())
