#!/usr/bin/python3
"""Starts the built program over and over exactly as the journeys do (a fresh
prefix, its own network namespace, the fake receiver in another) and counts
the starts whose main window is still empty some time after it is shown.
Each stalled start leaves evidence: every thread of every Wine process of
its prefix (Linux side, winedbg's backtraces) and what its wineserver does.

  tools/wine-test.sh <build> --run tests/journeys/start_loop.py \
      --exe <build>/app/Vantalo.exe --receiver <build>/tests/support/vz_receiver_tool.exe \
      --out DIR --starts N [--minutes M]

Prints one line per start and a summary; the load it runs under is the
caller's to make."""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from desktop import Desktop  # noqa: E402

TITLE = '^Vazedu$'


def run(cmd, timeout, env=None):
    try:
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout, env=env)
        return p.stdout.decode(errors='replace')
    except subprocess.TimeoutExpired as e:
        return (e.stdout or b'').decode(errors='replace') + '\n[no end within %d s]\n' % timeout


def prefix_pids(prefix):
    """Linux pids of every process of the prefix (its server included)."""
    want = ('WINEPREFIX=' + prefix).encode()
    found = []
    for name in os.listdir('/proc'):
        if not name.isdigit():
            continue
        try:
            with open('/proc/%s/environ' % name, 'rb') as f:
                if want in f.read().split(b'\0'):
                    found.append(int(name))
        except OSError:
            continue
    return sorted(found)


def evidence(program, path):
    prefix = os.path.join(program.folder, 'prefix')
    pids = prefix_pids(prefix)
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG='-all')
    with open(path, 'w') as out:
        out.write('load: %s\n' % open('/proc/loadavg').read())
        out.write(run([os.path.join(harness.REPO, 'tools', 'slot-dump.sh'), '--process'] + [str(p) for p in pids], 30))
        server = [p for p in pids if open('/proc/%d/comm' % p).read().startswith('wineserver')]
        wine = os.path.join(harness.REPO, 'tools', 'wine.sh')
        out.write('\n== winedbg info process / info thread\n')
        out.write(run([wine, 'winedbg', '--command', 'info process'], 30, env))
        out.write(run([wine, 'winedbg', '--command', 'info thread'], 30, env))
        for pid in pids:
            if pid in server:
                continue
            out.write('\n== gdb threads of %d (%s)\n' % (pid, open('/proc/%d/cmdline' % pid).read().replace('\0', ' ')[:100]))
            out.write(run(['gdb', '-p', str(pid), '-batch', '-nx', '-ex', 'set pagination off',
                           '-ex', 'thread apply all bt 30'], 60))
        for pid in server:
            out.write('\n== strace of the wineserver %d for 3 s\n' % pid)
            out.write(run(['timeout', '3', 'strace', '-f', '-tt', '-p', str(pid)], 10)[-20000:])
        out.write('\n== threads again\n')
        out.write(run([os.path.join(harness.REPO, 'tools', 'slot-dump.sh'), '--process'] + [str(p) for p in pids], 30))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--exe', required=True)
    ap.add_argument('--receiver', required=True)
    ap.add_argument('--out', required=True)
    ap.add_argument('--starts', type=int, default=30)
    ap.add_argument('--minutes', type=float, default=1e9)
    ap.add_argument('--after', type=float, default=20, help='seconds after the window is shown')
    args = ap.parse_args()
    desk = Desktop()
    end = time.monotonic() + args.minutes * 60
    counts = {'starts': 0, 'stalls': 0, 'no-window': 0}
    for i in range(args.starts):
        if time.monotonic() >= end:
            break
        folder = os.path.join(args.out, 'run%03d' % i)
        program = harness.Program(args.exe, args.receiver, folder)
        t0 = time.monotonic()
        program.start()
        try:
            w = desk.wait_window(TITLE, 120, min_size=(400, 300))
            if w is None:
                counts['no-window'] += 1
                print('%3d no window in 120 s (%s) load %s' % (i, program.state(), open('/proc/loadavg').read().split()[0]), flush=True)
                continue
            shown = time.monotonic() - t0
            time.sleep(args.after)
            shot = desk.screenshot(w.box)
            mean = float(shot.mean())
            counts['starts'] += 1
            load = open('/proc/loadavg').read().split()[0]
            if mean < 40:
                counts['stalls'] += 1
                desk.save(shot, os.path.join(folder, 'empty.png'))
                try:
                    evidence(program, os.path.join(folder, 'evidence.txt'))
                except Exception as e:  # the count goes on without it
                    print('%3d evidence failed: %r' % (i, e), flush=True)
                later = float(desk.screenshot(w.box).mean())
                print('%3d STALL shown at %.1f s, mean %.1f after %d s, %.1f after the evidence; load %s; %s' % (
                    i, shown, mean, args.after, later, load, folder), flush=True)
            else:
                print('%3d ok shown at %.1f s, mean %.1f, load %s' % (i, shown, mean, load), flush=True)
                desk.save(shot, os.path.join(folder, 'shown.png'))
        finally:
            program.stop()
    print('summary: %(starts)d starts with a window, %(stalls)d stalled, %(no-window)d without a window' % counts,
          flush=True)


if __name__ == '__main__':
    main()
