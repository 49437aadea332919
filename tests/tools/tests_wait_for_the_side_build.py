"""The tests of a build made beside a run (tools/side-tests.py): the copies
run the same commands and properties from the other build, start only once
the side build has ended well, and fail with its log where it failed; the
own tests it names wait for it too, the rest do not.

    python3 tests_wait_for_the_side_build.py <repo>"""
import json
import os
import subprocess
import sys
import tempfile
import threading
import time

from checks import check, finish

REPO = sys.argv[1]


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as f:
        f.write(text)


def listed(tests_dir):
    out = subprocess.run(['ctest', '--test-dir', tests_dir, '--show-only=json-v1'], check=True,
                         capture_output=True, text=True).stdout
    return {t['name']: t for t in json.loads(out)['tests']}


def props(test):
    return {p['name']: p['value'] for p in test.get('properties', [])}


with tempfile.TemporaryDirectory() as root:
    own, other, both = (os.path.join(root, d) for d in ('own', 'own64', 'both'))
    status, log = os.path.join(root, 'side.status'), os.path.join(root, 'side.log')
    marks = os.path.join(root, 'marks')
    os.makedirs(marks)
    write(os.path.join(own, 'CTestTestfile.cmake'), 'subdirs("sub")\n')
    # Each test leaves a mark named after the build it ran from and itself.
    mark = 'touch %s/$(basename $(dirname $PWD))-%%s' % marks
    write(os.path.join(own, 'sub', 'CTestTestfile.cmake'), '\n'.join([
        'add_test([=[unit]=] "sh" "-c" "%s; test -d %s/sub")' % (mark % 'unit', own),
        'set_tests_properties([=[unit]=] PROPERTIES ENVIRONMENT "VZ_A=1;VZ_B=2" '
        'RESOURCE_GROUPS "display:1" TIMEOUT 30 WORKING_DIRECTORY "%s/sub")' % own,
        'add_test([=[tools.package]=] "sh" "-c" "%s")' % (mark % 'package'),
        'set_tests_properties([=[tools.package]=] PROPERTIES WORKING_DIRECTORY "%s/sub")' % own,
        'add_test([=[journeys.walk]=] "sh" "-c" "%s")' % (mark % 'walk'),
        'set_tests_properties([=[journeys.walk]=] PROPERTIES RESOURCE_GROUPS "display:1,journeys:1" '
        'WORKING_DIRECTORY "%s/sub")' % own, '']))
    os.makedirs(os.path.join(other, 'sub'))
    write(os.path.join(other, 'CMakeCache.txt'), 'VZ_MINGW_ARCH:STRING=x86_64\n')
    listing = subprocess.run(['ctest', '--test-dir', own, '--show-only=json-v1'], check=True,
                             capture_output=True, text=True).stdout
    subprocess.run([sys.executable, os.path.join(REPO, 'tools', 'side-tests.py'), both, own, status, log,
                    '--copies', other, r'^(journeys|tools)\.', '--needing', r'^tools\.package$'],
                   input=listing, text=True, check=True)

    tests = listed(both)
    check(sorted(tests) == ['journeys.walk', 'side_build.ready', 'tools.package', 'unit', 'x64.unit'],
          'the own tests, the waiter and a copy of each test not skipped: %s' % sorted(tests))
    copy, unit = tests.get('x64.unit', {}), tests.get('unit', {})
    check(copy.get('command', [None])[-1] == unit.get('command', [''])[-1].replace(own + '/', other + '/'),
          'the copy runs the command with the paths into the other build')
    copied, kept = props(copy), props(unit)
    for name in ('ENVIRONMENT', 'RESOURCE_GROUPS', 'TIMEOUT'):
        check(copied.get(name) == kept.get(name), 'the copy keeps %s: %s' % (name, copied.get(name)))
    check(copied.get('WORKING_DIRECTORY') == os.path.join(other, 'sub'), 'the copy runs in the other build')
    check(copied.get('FIXTURES_REQUIRED') == ['vz_side_build'], 'the copy waits for the side build')
    check(props(tests.get('tools.package', {})).get('FIXTURES_REQUIRED') == ['vz_side_build'],
          'an own test that needs the side build waits for it')
    check('FIXTURES_REQUIRED' not in kept, 'the other own tests do not')

    # A side build that ends well: the waiting tests run once it has.
    def finish():
        time.sleep(2)
        write(status, '0\n')
    ender = threading.Thread(target=finish)
    ender.start()
    run = subprocess.run(['ctest', '--test-dir', both, '-j', '4'], capture_output=True, text=True)
    ender.join()
    check(run.returncode == 0, 'the run passes once the side build has ended well')
    made = sorted(os.listdir(marks))
    check(made == ['own-package', 'own-unit', 'own-walk', 'own64-unit'], 'every test ran where it should: %s' % made)
    started = {m: os.stat(os.path.join(marks, m)).st_mtime for m in made}
    ended = os.stat(status).st_mtime
    check(min(started.get('own64-unit', 0), started.get('own-package', 0)) >= ended > started.get('own-unit', 1e18),
          'the waiting tests started after the side build ended, the rest before')

    # A side build that failed: the waiting tests do not run, the run fails
    # and says why.
    for m in made:
        os.remove(os.path.join(marks, m))
    write(status, '2\n')
    write(log, 'the side build broke here\n')
    run = subprocess.run(['ctest', '--test-dir', both, '--output-on-failure'], capture_output=True, text=True)
    check(run.returncode != 0, 'the run fails when the side build failed')
    check('the side build broke here' in run.stdout, 'with the end of its log')
    check(sorted(os.listdir(marks)) == ['own-unit', 'own-walk'], 'and runs no test that needs it')

finish()
