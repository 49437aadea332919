#!/usr/bin/env python3
"""tools/source_archive.py on a small tree built for real with Ninja and the
host's compiler: the corresponding source holds every file of the tree the
program was compiled from. A source or header git does not track that went
into an object the program's link took fails with its name and leaves no
archive; one that went only into a test's object, and a source the build
generated, do not count.

    source_follows_the_link.py <repo>
"""
import os
import subprocess
import sys
import tarfile
import tempfile

import case_report

SOURCES = {
    'src/a.c': '#include "a.h"\nint A(void) { return ANSWER; }\n',
    'src/a.h': '#define ANSWER 42\n',
    'src/b.c': '#include "extra.h"\nint B(void) { return EXTRA; }\n',
    'src/extra.h': '#define EXTRA 7\n',
    'src/main.c': 'int A(void);\nint main(void) { return A(); }\n',
    'src/t.c': 'int T(void) { return 1; }\n',
    '.gitignore': 'build/\n',
}
# A batch the build writes, as the batched compiles do.
GENERATED = {'build/app/gen/batch.c': '#include "../../../src/a.h"\nint Batch(void) { return ANSWER; }\n'}

NINJA = '''rule cc
  command = cc -c $in -o $out -MD -MF $out.d
  depfile = $out.d
  deps = gcc
rule ar
  command = rm -f $out && ar rcs $out $in
build app/CMakeFiles/vz_app.dir/src/a.c.obj: cc ../src/a.c
build app/CMakeFiles/vz_app.dir/src/b.c.obj: cc ../src/b.c
build app/CMakeFiles/vz_app.dir/gen/batch.c.obj: cc app/gen/batch.c
build app/libvz_app.a: ar app/CMakeFiles/vz_app.dir/src/a.c.obj app/CMakeFiles/vz_app.dir/src/b.c.obj $
    app/CMakeFiles/vz_app.dir/gen/batch.c.obj
build app/CMakeFiles/Vantalo.dir/main.c.obj: cc ../src/main.c
build tests/CMakeFiles/vz_tests.dir/t.c.obj: cc ../src/t.c
'''

# What the program's link took, as the linker's map names it.
MAP = '''Archive member included to satisfy reference by file (symbol)

app/libvz_app.a(a.c.obj)
                              app/CMakeFiles/Vantalo.dir/main.c.obj (A)
app/libvz_app.a(b.c.obj)
                              app/CMakeFiles/Vantalo.dir/main.c.obj (B)
app/libvz_app.a(batch.c.obj)
                              app/CMakeFiles/Vantalo.dir/main.c.obj (Batch)

Discarded input sections

Linker script and memory map

LOAD app/CMakeFiles/Vantalo.dir/main.c.obj
LOAD app/libvz_app.a
'''

# name, files git does not track, the missing files the refusal names (None:
# the archive is made and holds every compiled file).
CASES = [
    ('every compiled file tracked', [], None),
    ('an untracked header', ['src/extra.h'], ['src/extra.h']),
    ('an untracked source and its header', ['src/b.c', 'src/extra.h'], ['src/b.c', 'src/extra.h']),
    ('an untracked source of a test only', ['src/t.c'], None),
]


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as f:
        f.write(text)


def run(command, **kwargs):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)


def problems(repo):
    out = []
    for name, untracked, missing in CASES:
        with tempfile.TemporaryDirectory() as root:
            tree = os.path.join(root, 'tree')
            build = os.path.join(tree, 'build')
            for path, text in list(SOURCES.items()) + list(GENERATED.items()):
                write(os.path.join(tree, path), text)
            write(os.path.join(build, 'build.ninja'), NINJA)
            write(os.path.join(build, 'app', 'Vantalo.map'), MAP)
            deps = os.path.join(root, 'deps')
            write(os.path.join(deps, 'share', 'sources', 'zlib', 'zlib.dsc'), 'Source: zlib\n')
            write(os.path.join(deps, 'share', 'deps-versions.txt'), 'zlib 1.2\n')
            made = run(['ninja', '-C', build])
            tracked = [p for p in SOURCES if p not in untracked]
            git = (run(['git', '-C', tree, 'init', '-q']).returncode or
                   run(['git', '-C', tree, 'add'] + tracked).returncode)
            if made.returncode != 0 or git != 0:
                out.append('%s: the fixture did not build: %s' % (name, made.stdout.strip()[-300:]))
                continue
            done = run([sys.executable, os.path.join(repo, 'tools', 'source_archive.py'), '--tree', tree,
                        '--deps', deps, '--version', '1.0.0', '--out', root,
                        '--map', os.path.join(build, 'app', 'Vantalo.map'), '--build', build, '--ninja', 'ninja'])
            archive = os.path.join(root, 'Vazedu-1.0.0-source.tar')
            if missing is not None:
                named = [m for m in missing if m not in done.stdout]
                others = [p for p in SOURCES if p not in missing and p in done.stdout]
                if done.returncode == 0 or named or others or os.path.exists(archive):
                    out.append('%s: not refused naming exactly %s (status %d: %s)' % (
                        name, missing, done.returncode, done.stdout.strip()))
                continue
            if done.returncode != 0 or not os.path.exists(archive):
                out.append('%s: failed: %s' % (name, done.stdout.strip()))
                continue
            with tarfile.open(archive) as f:
                held = {n.split('/', 1)[1] for n in f.getnames()}
            for path in ('src/a.c', 'src/a.h', 'src/b.c', 'src/extra.h', 'src/main.c'):
                if path not in held:
                    out.append('%s: the archive lacks %s' % (name, path))
    return out


if __name__ == '__main__':
    case_report.main(__doc__, problems, CASES, 'trees')
