"""A loaded run's busy loops (tools/cpu-load.py, VZ_LOAD): as many as asked
on each processor of the run's affinity and no other, each pinned to its
processor, at the run's priority; they end with their run, whether it ends
or is killed, and whether their launcher ends or is killed.

    python3 the_load_ends_with_its_run.py <repo>"""
import os
import signal
import subprocess
import sys
import time

from checks import check, finish

REPO = sys.argv[1]
LOAD = os.path.join(REPO, 'tools', 'cpu-load.py')
# The loops look every tenth of a second; a loaded machine may run them later.
ENDS_WITHIN_S = 10


def children(pid):
    try:
        with open('/proc/%d/task/%d/children' % (pid, pid)) as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def wait_for(predicate, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


def alive(pid):
    try:
        with open('/proc/%d/stat' % pid) as f:
            return f.read().rsplit(')', 1)[1].split()[0] != 'Z'
    except OSError:
        return False


def is_pinned(pid):
    try:
        return len(os.sched_getaffinity(pid)) == 1
    except OSError:
        return False


def start(per_cpu, cpus):
    """An owner (the run) and the load launched for it on `cpus`, niced as a
    run may be, once every loop has pinned itself; (owner, launcher, loops)."""
    owner = subprocess.Popen(['sleep', '600'])
    launcher = subprocess.Popen(['taskset', '-c', ','.join(map(str, cpus)), 'nice', '-n', '3', sys.executable,
                                 LOAD, str(per_cpu), str(owner.pid)])
    wait_for(lambda: len(children(launcher.pid)) >= per_cpu * len(cpus) and
             all(is_pinned(p) for p in children(launcher.pid)), ENDS_WITHIN_S)
    return owner, launcher, children(launcher.pid)


cpus = sorted(os.sched_getaffinity(0))[:2]
owner, launcher, loops = start(2, cpus)
try:
    check(len(loops) == 2 * len(cpus), '%d loops on %d processors (%d)' % (2 * len(cpus), len(cpus), len(loops)))
    pinned = sorted(min(os.sched_getaffinity(p)) for p in loops if len(os.sched_getaffinity(p)) == 1)
    check(pinned == sorted(cpus * 2), 'each pinned to one of the run\'s processors (%s)' % pinned)
    check(all(os.getpriority(os.PRIO_PROCESS, p) == os.getpriority(os.PRIO_PROCESS, launcher.pid) for p in loops),
          'at the run\'s priority')
    owner.kill()
    owner.wait()
    check(wait_for(lambda: not any(alive(p) for p in loops + [launcher.pid]), ENDS_WITHIN_S),
          'a killed run ends its loops and their launcher')
finally:
    owner.kill()
    launcher.kill()
    launcher.wait()

owner, launcher, loops = start(1, cpus)
try:
    check(len(loops) == len(cpus), 'one loop a processor (%d)' % len(loops))
    launcher.send_signal(signal.SIGKILL)
    launcher.wait()
    check(wait_for(lambda: not any(alive(p) for p in loops), ENDS_WITHIN_S), 'a killed launcher ends its loops')
finally:
    owner.kill()
    owner.wait()
    for p in loops:
        try:
            os.kill(p, signal.SIGKILL)
        except ProcessLookupError:
            pass

finish()
