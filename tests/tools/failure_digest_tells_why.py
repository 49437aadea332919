"""The end of a failed run says why its tests failed (tools/failure-digest.py):
from a real CTest log, where the telling lines sit in the middle of long
outputs, it keeps a failed check with its message, the watchdog's note of a
hung test with where its threads stood (its own first), and a journey's failed step, within
its line budget, and nothing of a test that passed.

    python3 failure_digest_tells_why.py <repo>"""
import os
import subprocess
import sys
import tempfile

from checks import check, finish

REPO = sys.argv[1]
DIGEST = os.path.join(REPO, 'tools', 'failure-digest.py')
BUDGET = 32  # room for the four failed tests below


NOISE = ''.join('[       OK ] Suite.Case%d (1 ms)\n' % i for i in range(300))
OUTPUTS = {
    'passes': NOISE + 'passed-test-line\n',
    'fails_a_check': NOISE + 'C:/src/push_test.cpp:88: Failure\n'
                     'Expected equality of these values:\n  got\n    2\n  1\n' + NOISE +
                     '[  FAILED  ] Push.ItGoesOnce (12 ms)\n',
    'hangs': NOISE + '[ RUN      ] Exit.Waits\n\n[watchdog] in Exit.Waits (thread 7)\n'
             '[watchdog] the test still runs 10 s before its limit of 300 s; its threads:\n' +
             ''.join('thread %d started at prog.exe+0x14d0, stack:\n'
                     '    prog.exe+0x%x (Wait%d()+0x2c)\n    prog.exe+0x%x (Caller%d()+0x11)\n'
                     '    prog.exe+0x%x (Deeper%d()+0x9)\n' % (t, t, t, t + 1, t, t + 2, t)
                     for t in range(1, 13)) +
             '[watchdog] ending the test\n',
    'ui_thread': NOISE + '[ui] the UI thread did not take a task within 10000 ms\n' + NOISE,
    'journey': 'ok    12.6s  the main window is shown\n' + NOISE +
               'FAILED journey: a toast says that casting goes on\nprogram: the program runs\n' + NOISE,
}

with tempfile.TemporaryDirectory() as work:
    project = os.path.join(work, 'project')
    os.makedirs(project)
    with open(os.path.join(project, 'CMakeLists.txt'), 'w') as f:
        f.write('cmake_minimum_required(VERSION 3.16)\nproject(digest NONE)\nenable_testing()\n')
        for name, text in OUTPUTS.items():
            path = os.path.join(project, name + '.txt')
            with open(path, 'w') as out:
                out.write(text)
            f.write('add_test(NAME %s COMMAND sh -c "cat %s; exit %d")\n'
                    % (name, path, 0 if name == 'passes' else 1))
    build = os.path.join(work, 'build')
    subprocess.run(['cmake', '-S', project, '-B', build], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(['ctest', '--test-dir', build], stdout=subprocess.DEVNULL)
    log = os.path.join(build, 'Testing', 'Temporary', 'LastTest.log')
    digest = subprocess.run([sys.executable, DIGEST, log, str(BUDGET)], capture_output=True, text=True)
    print(digest.stdout)
    lines = digest.stdout.splitlines()
    text = digest.stdout

    check(digest.returncode == 0 and digest.stderr == '', 'the digest runs cleanly')
    check(0 < len(lines) <= BUDGET, 'within its budget of %d lines (%d)' % (BUDGET, len(lines)))
    check('passed-test-line' not in text and '--- passes' not in text, 'a test that passed is left out')
    check('--- fails_a_check: Failed' in text, 'a failed test is named with its result')
    check('push_test.cpp:88: Failure' in text and 'Expected equality' in text,
          'a failed check is kept with its message')
    check('[watchdog] in Exit.Waits' in text, 'the hung test is named')
    check('Deeper7()' in text and text.find('thread 7 started') < text.find('thread 1 started'),
          "the test's own thread comes first, deeper than the others")
    check('Wait1()' in text, 'the other threads show where they stood')
    check('FAILED journey: a toast says that casting goes on' in text, "a journey's failed step is kept")
    check('[ui] the UI thread did not take a task' in text, "the UI test support's finding is kept")
    check('Suite.Case' not in text, 'the noise around them is left out')

    # A run where everything passed says nothing.
    subprocess.run(['ctest', '--test-dir', build, '-R', '^passes$'], stdout=subprocess.DEVNULL)
    quiet = subprocess.run([sys.executable, DIGEST, log], capture_output=True, text=True)
    check(quiet.returncode == 0 and quiet.stdout == '', 'a run that passed prints nothing')

finish()
