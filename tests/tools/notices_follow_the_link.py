#!/usr/bin/env python3
"""tools/notices.py on made-up links: the notices list exactly what the
linker's map says the program holds (the compiler's runtime included, a
library the program does not link left out) and what its sources include of
a header-only library, with the skin font and where the source is; a file
of unknown origin, a library whose licence nothing checked (a test
library's) and a test library's header in the program's sources each fail
the build with a message that names them. Our own is what the build's
targets compiled, not whatever lies in the build folder; an include counts
only where it is compiled (not in a comment or under "#if 0").

    notices_follow_the_link.py <repo>
"""
import os
import subprocess
import sys
import tempfile

import case_report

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

# Our own: a member of a target's archive, whose object that target's folder
# holds, before the runtime.
OWN = '@build/app/libvz_app.a(batch_cxx_0.cpp.obj)'
OWN_OBJECT = 'app/CMakeFiles/vz_app.dir/vz_app_batches/batch_cxx_0.cpp.obj'
RUNTIME = [OWN, '%s/libmingw32.a(crtexewin.o)' % SYSTEM, '%s/libmingwex.a(mingw_vfprintf.o)' % SYSTEM,
           '%s/libkernel32.a(d000012.o)' % SYSTEM, '%s/libpthread.a(libwinpthread_la-cond.o)' % SYSTEM,
           '%s/libstdc++.a(string-inst.o)' % GCC, '%s/libgcc.a(_chkstk_ms.o)' % GCC]


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as f:
        f.write(text)


def link_map(deps, build, members, objects):
    """A linker map as GNU ld writes it: the archive members the link took,
    each with what pulled it in, common symbols two of them allocate, then
    every input it loaded. A member without "(" is an object loaded."""
    members = [m.replace('@deps', deps).replace('@build', build) for m in members]
    objects = objects + [m for m in members if '(' not in m]
    members = [m for m in members if '(' in m]
    lines = ['Archive member included to satisfy reference by file (symbol)', '']
    for m in members:
        lines += [m, '%30s%s (some_symbol)' % ('', objects[0])]
    lines += ['', 'Allocating common symbols', 'Common symbol       size              file', '',
              'some_table          0x10              %s' % members[0],
              'a_symbol_name_longer_than_its_column', '                    0x4               %s' % members[1]]
    lines += ['', 'Discarded input sections', '', ' .text  0x0 0x0 CMakeFiles/x.obj', '',
              'Memory Configuration', '', 'Linker script and memory map', '']
    lines += ['LOAD ' + o for o in objects]
    lines += ['LOAD ' + m.split('(')[0] for m in members]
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
    # Only what is compiled counts: not an include in a comment or in the
    # dead branch of "#if 0" (its #else is compiled).
    ('a test library\'s header in comments and #if 0', [],
     '// #include "httplib.h"\n/* example:\n#include "httplib.h"\n*/\n#if 0\n#ifdef X\n#endif\n'
     '#include "httplib.h"\n#endif\nconst char* kText = "// not a comment";',
     ['mingw-w64'], ['x264']),
    ('a header-only library in the #else of #if 0', [],
     '#if 0\n#include "httplib.h"\n#elif 1\n#include <picojson/picojson.h>\n#endif', ['picojson'], ['x264']),
    # The build folder is no origin: a library or an object that merely
    # lies there was not compiled by the build.
    ('a library copied into the build folder', ['@build/_deps/libblob.a(blob.o)'], None, 'libblob.a', None),
    ('an archive member no target compiled', ['@build/app/libvz_app.a(blob.cpp.obj)'], None, 'blob.cpp.obj', None),
    ('an object in the build folder no target compiled', ['@build/prebuilt/blob.obj'], None, 'blob.obj', None),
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
            objects = ['%s/crt2.o' % SYSTEM, 'app/CMakeFiles/Vantalo.dir/main.cpp.obj']
            write(os.path.join(root, 'map'), link_map(deps, build, RUNTIME + members, objects))
            write(os.path.join(build, 'app', 'libvz_app.a'), '')
            write(os.path.join(build, OWN_OBJECT), '')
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
    case_report.main(__doc__, problems, CASES, 'links')
