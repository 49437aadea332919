#!/usr/bin/env python3
"""What the failed tests of a CTest run said, in a few lines each.

    tools/failure-digest.py <LastTest.log> [lines]

A CI log is often read as its first and last screens only, and a failed
test's output sits in the middle of it, where the lines that tell why (a
failed check, the watchdog's note of the test that hung and its threads)
are the first to be cut. This prints those lines from CTest's log of the
run, at most |lines| (24) in all, shared by the failed tests, for the end
of the run's output. Nothing is printed when no test failed.
"""
import re
import sys

WIDTH = 160  # stack frames of templates run to hundreds of characters

# The lines that tell why, most telling first; each with the lines after it
# that belong to it.
KINDS = [
    (re.compile(r"^\[watchdog\] in "), 0),
    (re.compile(r": Failure$"), 3),
    (re.compile(r"^\[  FAILED  \] \S+\.\S+ \("), 0),
    (re.compile(r"^FAILED "), 1),
    (re.compile(r"^\[ui\] "), 0),  # the UI test support's own findings
]
# What the harness said of the test, after where its threads stood.
TAGGED = re.compile(r"^\[(test-slot|wine\.sh|watchdog)\] ")
THREAD = re.compile(r"^thread (\d+) started at ")
WATCHED = re.compile(r"^\[watchdog\] in \S+ \(thread (\d+)\)")
FRAMES_PER_THREAD = 2
OWN_FRAMES = 6


def tests(log):
    """(name, output lines, result, time) of every test in the log."""
    name, output, inside, time = None, [], False, ""
    for line in log:
        line = line.rstrip("\n")
        m = re.match(r"^\d+/\d+ Test: (.*)$", line)
        if m:
            name, output, inside, time = m.group(1), [], False, ""
        elif line.startswith("Output:"):
            inside = True
        elif line == "<end of output>":
            inside = False
        elif inside:
            if not line.startswith("------"):
                output.append(line)
        elif line.startswith("Test time"):
            time = re.sub(r"\s+", " ", line.split("=", 1)[-1]).strip()
        elif name and re.match(r"^Test [A-Z][\w ]*\.$", line):
            yield name, output, line[5:-1], time
            name = None


def telling(output, budget):
    """The lines of |output| that tell why it failed, at most |budget|."""
    picked = []
    for pattern, after in KINDS:
        for i, line in enumerate(output):
            if pattern.search(line):
                picked.extend((j, output[j]) for j in range(i, min(i + 1 + after, len(output))))
    # The hung threads' first frames, where each one stood: the test's own
    # thread (the watchdog names it) first and deeper.
    own = None
    for line in output:
        m = WATCHED.match(line)
        if m:
            own = m.group(1)
    blocks = []
    for i, line in enumerate(output):
        m = THREAD.match(line)
        if m:
            depth = OWN_FRAMES if m.group(1) == own else FRAMES_PER_THREAD
            block = [i]
            while len(block) <= depth and i + len(block) < len(output) and \
                    output[i + len(block)].startswith("    "):
                block.append(i + len(block))
            blocks.insert(0 if m.group(1) == own else len(blocks), block)
    picked.extend((j, output[j]) for block in blocks for j in block)
    picked.extend((i, line) for i, line in enumerate(output) if TAGGED.match(line))
    seen, lines = set(), []
    for at, line in picked:  # the most telling first
        if at not in seen and line.strip():
            seen.add(at)
            lines.append((at, line))
    lines = lines[:budget]
    if not lines:  # nothing known: the end of what it said
        lines = [(0, l) for l in [l for l in output if l.strip()][-budget:]]
    return [l if len(l) <= WIDTH else l[:WIDTH - 3] + "..." for _, l in lines]


def main():
    path = sys.argv[1]
    total = int(sys.argv[2]) if len(sys.argv) > 2 else 24
    try:
        with open(path, errors="replace") as log:
            failed = [t for t in tests(log) if t[2] != "Passed"]
    except OSError:
        return 0
    if not failed:
        return 0
    shown = failed[:max(1, total // 6)]
    each = max(4, (total - len(shown)) // len(shown))
    for name, output, result, time in shown:
        print("--- %s: %s%s" % (name, result, " after " + time if time else ""))
        for line in telling(output, each):
            print("    " + line)
    if len(failed) > len(shown):
        print("--- and %d more failed tests" % (len(failed) - len(shown)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
