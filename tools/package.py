#!/usr/bin/env python3
"""Builds the release package of a built program:

    tools/package.py --program <build>/app/Vantalo.exe --debug <build>/app/Vantalo.dbg \\
        --objcopy i686-w64-mingw32-objcopy --version 1.0.0 --arch win32 \\
        --licence LICENSE --notices <build>/app/THIRD-PARTY-NOTICES.txt --out <build>

writes <out>/Vazedu-<version>-<arch>.zip and, beside it, <that>.sha1: the
package's SHA-1 as the update reply's "sha1" carries it (40 lower-case hex
digits), and Vazedu-<version>-<arch>.dbg: the program's symbols and debug
info, which the packed program names (.gnu_debuglink) so that gdb reads a
user's crash address with it. The program is packed stripped of both, a
sixth of its size. The zip's first item is the folder "Vazedu/", the folder the update
unpacks and copies into the installed program's folder; it holds the program
as Vazedu.exe (the name its version resource gives), LICENSE and
THIRD-PARTY-NOTICES.txt, and nothing below it: the update copies only the
files that lie directly in that folder. The skin, language and font files
are carried inside the executable. The cmake target release_package runs
this for a build (app/CMakeLists.txt).
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

FOLDER = 'Vazedu/'
EXECUTABLE = 'Vazedu.exe'


def fail(text):
    print('package: ' + text, file=sys.stderr)
    sys.exit(1)


def entry(name, stamp, mode, compression):
    info = zipfile.ZipInfo(name, date_time=stamp)
    info.create_system = 0  # made on "Windows": no Unix modes for the unpacker to honour
    info.external_attr = mode
    info.compress_type = compression
    return info


def strip(args, debug, folder):
    """The program without its symbols and debug info, naming |debug|, a copy
    of its debug file, in place of the build's own; returns its path."""
    shutil.copyfile(args.debug, debug + '.part')
    os.replace(debug + '.part', debug)
    stripped = os.path.join(folder, EXECUTABLE)
    # objcopy dates the image it writes (the header's TimeDateStamp) by
    # SOURCE_DATE_EPOCH, else by the clock: the link's own date keeps the
    # same program's package the same bytes.
    with open(args.program, 'rb') as f:
        head = f.read(4096)
    linked = int.from_bytes(head[int.from_bytes(head[0x3C:0x40], 'little') + 8:][:4], 'little')
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(linked))
    for command in ([args.objcopy, '--strip-all', '--remove-section=.gnu_debuglink', args.program, stripped],
                    [args.objcopy, '--add-gnu-debuglink=' + debug, stripped]):
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
        if done.returncode != 0:
            fail('%s failed: %s' % (' '.join(command), done.stdout.strip()))
    return stripped


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--program', required=True)
    parser.add_argument('--debug', required=True)
    parser.add_argument('--objcopy', required=True)
    parser.add_argument('--version', required=True)
    parser.add_argument('--arch', required=True)
    parser.add_argument('--licence', required=True)
    parser.add_argument('--notices', required=True)
    parser.add_argument('--out', required=True)
    args = parser.parse_args()

    files = [(EXECUTABLE, args.program), ('LICENSE', args.licence),
             ('THIRD-PARTY-NOTICES.txt', args.notices)]
    for name, path in files + [('the debug info', args.debug)]:
        if not os.path.isfile(path):
            fail('%s is missing (%s): the package carries it' % (name, path))

    stem = os.path.join(args.out, 'Vazedu-%s-%s' % (args.version, args.arch))
    base = stem + '.zip'
    # The same inputs give the same bytes: every item is dated by the build.
    epoch = int(os.environ.get('SOURCE_DATE_EPOCH') or os.stat(args.program).st_mtime)
    stamp = time.gmtime(max(epoch, 315532800))[:6]  # zip dates start in 1980
    partial = base + '.part'
    with tempfile.TemporaryDirectory() as folder:
        files[0] = (EXECUTABLE, strip(args, stem + '.dbg', folder))
        with zipfile.ZipFile(partial, 'w') as archive:
            archive.writestr(entry(FOLDER, stamp, 0x10, zipfile.ZIP_STORED), b'')  # FILE_ATTRIBUTE_DIRECTORY
            for name, path in files:
                with open(path, 'rb') as f:
                    archive.writestr(entry(FOLDER + name, stamp, 0x20, zipfile.ZIP_DEFLATED), f.read())  # FILE_ATTRIBUTE_ARCHIVE
    os.replace(partial, base)

    digest = hashlib.sha1()
    with open(base, 'rb') as f:
        for block in iter(lambda: f.read(1 << 20), b''):
            digest.update(block)
    with open(base + '.sha1', 'w') as f:
        f.write(digest.hexdigest() + '\n')
    print('package: %s (sha1 %s)' % (base, digest.hexdigest()))


if __name__ == '__main__':
    main()
