"""The checks of the harness's Python tests: each said on a line of its own
as it is made, and the exit status says whether one failed."""
import sys

_failures = []


def check(ok, what):
    print('%s: %s' % ('ok' if ok else 'FAILED', what), flush=True)
    if not ok:
        _failures.append(what)


def finish():
    sys.exit(1 if _failures else 0)
