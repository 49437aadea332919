#!/usr/bin/env python3
"""tools/notices.py on made-up links: the notices list exactly what the
linker's map says the program holds (the compiler's runtime included, a
library the program does not link left out) and what its sources include of
a header-only library, with the skin font and where the source is; a file
of unknown origin, a library whose licence nothing checked (a test
library's) and a test library's header in the program's sources each fail
the build with a message that names them.

    notices_follow_the_link.py <repo>
"""
import os
import subprocess
import sys
import tempfile

HOST = 'x86_64-w64-mingw32'
GCC = '/usr/lib/gcc/%s/12-posix' % HOST
SYSTEM = '%s/../../../../%s/lib' % (GCC, HOST)

# What a deps prefix records (tools/build-deps.sh): the runtime, two
# libraries, a header-only library with a checked licence, and test
# libraries, which have none.
LICENCES = ['mingw-w64 ZPL-2.1', 'winpthreads expat', 'gcc-runtime GPL-3+ with GCC Runtime Library exception',
            'libz-mingw-w64 Zlib', 'x264 GPL-2+', 'hidapi BSD-3-clause', 'picojson BSD-2-clause']
LIBS = ['libz.a libz-mingw-w64', 'libx264.a x264', 'libhidapi.a hidapi', 'libgtest.a googletest']
HEADERS = ['httplib.h cpp-httplib', 'picojson/picojson.h picojson']

RUNTIME = ['%s/libmingw32.a(crtexewin.o)' % SYSTEM, '%s/libmingwex.a(mingw_vfprintf.o)' % SYSTEM,
           '%s/libkernel32.a(d000012.o)' % SYSTEM, '%s/libpthread.a(libwinpthread_la-cond.o)' % SYSTEM,
           '%s/libstdc++.a(string-inst.o)' % GCC, '%s/libgcc.a(_chkstk_ms.o)' % GCC]


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as f:
        f.write(text)


def link_map(deps, members, objects):
    """A linker map as GNU ld writes it: the archive members the link took,
    each with what pulled it in, then every input it loaded."""
    lines = ['Archive member included to satisfy reference by file (symbol)', '']
    for m in members:
        m = m.replace('@deps', deps)
        lines += [m, '%30s%s (some_symbol)' % ('', objects[0])]
    lines += ['', 'Discarded input sections', '', ' .text  0x0 0x0 CMakeFiles/x.obj', '',
              'Memory Configuration', '', 'Linker script and memory map', '']
    lines += ['LOAD ' + o for o in objects]
    lines += ['LOAD ' + m.replace('@deps', deps).split('(')[0] for m in members]
    return '\n'.join(lines) + '\n'


# name, archive members besides the runtime, an include in the program's
# sources, expected rows of the notices (None: fails) or the failure's words.
CASES = [
    ('runtime and one library', ['@deps/lib/libx264.a(encoder.o)'], None,
     ['mingw-w64', 'winpthreads', 'gcc-runtime', 'x264', 'Vazedu Sans'], ['hidapi', 'libz-mingw-w64', 'picojson']),
    ('zlib from the compiler packages', ['%s/libz.a(inflate.o)' % SYSTEM], None,
     ['libz-mingw-w64', 'gcc-runtime'], ['x264']),
    ('a header-only library the sources include', [], '#include <picojson/picojson.h>',
     ['picojson', 'mingw-w64'], ['x264']),
    ('an archive from elsewhere', ['/opt/vendor/lib/libblob.a(blob.o)'], None, '/opt/vendor/lib/libblob.a', None),
    ('a deps archive no licence covers', ['@deps/lib/libfoo.a(foo.o)'], None, 'libfoo.a', None),
    ('a test library linked', ['@deps/lib/libgtest.a(gtest-all.o)'], None, 'googletest', None),
    ('a test library\'s header in the program', [], '  #  include "httplib.h"', 'cpp-httplib', None),
]


def problems(repo):
    out = []
    for name, members, include, expected, absent in CASES:
        with tempfile.TemporaryDirectory() as root:
            deps = os.path.join(root, 'deps')
            share = os.path.join(deps, 'share')
            write(os.path.join(share, 'deps-licences.txt'), '\n'.join(LICENCES) + '\n')
            write(os.path.join(share, 'deps-libs.txt'), '\n'.join(LIBS) + '\n')
            write(os.path.join(share, 'deps-headers.txt'), '\n'.join(HEADERS) + '\n')
            for line in LICENCES:
                component = line.split()[0]
                write(os.path.join(share, 'notices', component + '.txt'), 'NOTICE OF %s\n' % component)
            build = os.path.join(root, 'build')
            objects = ['%s/crt2.o' % SYSTEM, 'app/CMakeFiles/Vantalo.dir/main.cpp.obj',
                       os.path.join(build, 'app', 'libvz_app.a')]
            write(os.path.join(root, 'map'), link_map(deps, RUNTIME + members, objects))
            write(os.path.join(build, 'app', 'libvz_app.a'), '')
            sources = os.path.join(root, 'src')
            write(os.path.join(sources, 'a.cpp'), '#include <windows.h>\n%s\nint x;\n' % (include or ''))
            write(os.path.join(root, 'OFL.txt'), 'SIL OPEN FONT LICENSE Version 1.1\n')
            notices = os.path.join(root, 'NOTICES.txt')
            done = subprocess.run(
                [sys.executable, os.path.join(repo, 'tools', 'notices.py'), '--map', os.path.join(root, 'map'),
                 '--deps', deps, '--host', HOST, '--build', build, '--sources', sources,
                 '--font-licence', os.path.join(root, 'OFL.txt'), '--out', notices],
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if isinstance(expected, str):
                if done.returncode == 0 or expected not in done.stdout or os.path.exists(notices):
                    out.append('%s: not refused naming %s (status %d: %s)' % (
                        name, expected, done.returncode, done.stdout.strip()))
                continue
            if done.returncode != 0:
                out.append('%s: failed: %s' % (name, done.stdout.strip()))
                continue
            with open(notices) as f:
                text = f.read()
            summary = text.split('Corresponding source', 1)[0]
            rows = [line.split()[0] for line in summary.splitlines() if line.startswith('  ')]
            rows = [('Vazedu Sans' if r == 'Vazedu' else r) for r in rows]
            for component in expected:
                if component not in rows:
                    out.append('%s: no row for %s in %s' % (name, component, rows))
                elif component != 'Vazedu Sans' and 'NOTICE OF %s' % component not in text:
                    out.append('%s: no notice text for %s' % (name, component))
            for component in absent:
                if component in rows or 'NOTICE OF %s' % component in text:
                    out.append('%s: %s is listed, though the program does not hold it' % (name, component))
            for words in ('SIL OPEN FONT LICENSE', 'Vazedu-<version>-source.tar'):
                if words not in text:
                    out.append('%s: the notices lack "%s"' % (name, words))
    return out


if __name__ == '__main__':
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    found = problems(sys.argv[1])
    for line in found:
        print('FAIL ' + line)
    print('%d links, %s' % (len(CASES), 'problems above' if found else 'each as expected'))
    sys.exit(1 if found else 0)
