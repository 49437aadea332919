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
Prints the median of the runs for each phase beside the floor and the two
goals: first paint at most the floor + 0.3 s, the receiver listed at most
1.0 s after the launch."""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, '..'))
sys.path.insert(0, os.path.join(REPO, 'tests', 'journeys'))

import harness  # noqa: E402

PHASES = ['process-start', 'skin-loaded', 'font-loaded', 'first-paint', 'first-probe-sent',
          'first-reply-listed']
LABELS = {'process-start': 'process start', 'skin-loaded': 'skin loaded', 'font-loaded': 'font loaded',
          'first-paint': 'first paint', 'first-probe-sent': 'first discovery probe sent',
          'first-reply-listed': 'first reply listed'}
PAINT_GOAL_OVER_FLOOR = 0.3
LISTED_GOAL = 1.0


def wine_env(prefix):
    """The environment tools/start-program.sh gives a run."""
    env = dict(os.environ)
    for k in ('VZ_NETNS_PEER', 'VZ_NETNS_PEER_PREFIX', 'VZ_HOST_NETWORK'):
        env.pop(k, None)
    server = harness.wine_server()
    env.update(WINEARCH='win64' if server.endswith('64') else 'win32', WINESERVER=server,
               WINEPREFIX=prefix, VZ_NETNS_PREFIX=prefix, WINEDEBUG='-all',
               WINEDLLOVERRIDES='mscoree,mshtml=')
    return env


def windows_path(path):
    return 'Z:' + path.replace('/', '\\')


def read_trace(path):
    phases = {}
    try:
        with open(path) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 2:
                    phases.setdefault(parts[0], float(parts[1]) / 1000.0)
    except FileNotFoundError:
        pass
    return phases


def one_run(exe, receiver_exe, folder, last_phases, timeout=60):
    """Phase times of one start, in seconds after the launch (missing phases
    left out). The run ends once every phase of |last_phases| is marked (in
    any order: a window fading in is first seen after the discovery may have
    listed the receiver) or at the time-out."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    prefix = os.path.join(folder, 'prefix')
    harness._fresh_prefix(prefix)
    env = wine_env(prefix)
    launched = os.path.join(folder, 'launched')
    trace = os.path.join(folder, 'trace.txt')
    env['VZ_STARTUP_TRACE'] = windows_path(trace)
    ready = ''
    if receiver_exe:
        peer_prefix = os.path.join(folder, 'receiver-prefix')
        harness._fresh_prefix(peer_prefix)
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
    proc = subprocess.Popen(command, cwd=REPO, env=env, stdin=subprocess.DEVNULL, stdout=log,
                            stderr=subprocess.STDOUT, start_new_session=True)
    try:
        end = time.monotonic() + timeout
        while time.monotonic() < end and not set(last_phases) <= set(read_trace(trace)) \
                and proc.poll() is None:
            time.sleep(0.1)
    finally:
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGTERM)
            try:
                proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait(timeout=10)
        log.close()
        server = harness.wine_server()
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
    return {k: v - t0 for k, v in read_trace(trace).items()}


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
                               ['first-paint', 'first-reply-listed']))
        print('run %d: program %s; floor %s' % (
            i + 1, ' '.join('%s=%s' % (k, fmt(program[-1].get(k))) for k in PHASES),
            ' '.join('%s=%s' % (k, fmt(floor[-1].get(k))) for k in ('process-start', 'first-paint'))),
            flush=True)

    print()
    print('Seconds after the launch, median of %d runs (runs that reached the phase):' % args.runs)
    print('%-28s %10s %10s %6s' % ('phase', 'program', 'floor', 'runs'))
    medians = {}
    for phase in PHASES:
        values = [r[phase] for r in program if phase in r]
        floor_values = [r[phase] for r in floor if phase in r]
        medians[phase] = median(values)
        print('%-28s %10s %10s %6d' % (LABELS[phase], fmt(medians[phase]), fmt(median(floor_values)), len(values)))
    floor_paint = median([r['first-paint'] for r in floor if 'first-paint' in r])
    paint, listed = medians['first-paint'], medians['first-reply-listed']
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
        print('goal receiver listed <= %.1f s: not measured' % LISTED_GOAL)
        ok = False
    else:
        met = listed <= LISTED_GOAL
        ok = ok and met
        print('goal receiver listed <= %.1f s: %.3f: %s' % (LISTED_GOAL, listed, 'met' if met else 'NOT met'))
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
