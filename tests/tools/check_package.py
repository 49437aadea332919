#!/usr/bin/env python3
"""Unpacks release packages (tools/package.py) and checks their layout as
the update installs a package: the first item is the folder "Vazedu/"; the
files lie directly in it (the update copies only those); they are the
program as Vazedu.exe, the name its version resource gives, with the
package's version, carrying the skin with every language file, LICENSE and
THIRD-PARTY-NOTICES.txt; beside the zip its SHA-1 as the update reply
carries it.

    check_package.py <Vazedu-<version>-<arch>.zip>...
"""
import hashlib
import os
import re
import sys
import tempfile
import zipfile

import file_checks

FILES = {'Vazedu.exe', 'LICENSE', 'THIRD-PARTY-NOTICES.txt'}
LANGUAGES = ('en_US', 'zh_CN', 'Hungarian_Hungary', 'Japanese_Japan', 'Korean_Korea')


def version_string(exe, key):
    """A value of the version resource's string table, or None."""
    name = (key + '\0').encode('utf-16-le')
    at = exe.find(name)
    if at < 0:
        return None
    at += len(name)
    while at % 4:  # the value starts on a 32-bit boundary
        at += 1
    end = at
    while exe[end:end + 2] != b'\0\0':
        end += 2
    return exe[at:end].decode('utf-16-le')


def problems(path):
    out = []
    m = re.fullmatch(r'Vazedu-(\d+\.\d+\.\d+)-(win32|win64)\.zip', os.path.basename(path))
    if not m:
        return ['the name is not Vazedu-<a.b.c>-<win32|win64>.zip']
    version = m.group(1)
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        if not names or names[0] != 'Vazedu/':
            out.append('the first item is %r, not the folder "Vazedu/"' % (names[:1],))
        inside = [n[len('Vazedu/'):] for n in names[1:] if n.startswith('Vazedu/')]
        if len(inside) != len(names) - 1 or any('/' in n for n in inside):
            out.append('items outside the folder or below it: %s' % names)
        if set(inside) != FILES:
            out.append('the folder holds %s, not %s' % (sorted(inside), sorted(FILES)))
        with tempfile.TemporaryDirectory() as unpacked:
            z.extractall(unpacked)
            folder = os.path.join(unpacked, 'Vazedu')
            exe_path = os.path.join(folder, 'Vazedu.exe')
            if not os.path.isfile(exe_path):
                return out + ['no Vazedu.exe unpacked']
            with open(exe_path, 'rb') as f:
                exe = f.read()
            for name in ('LICENSE', 'THIRD-PARTY-NOTICES.txt'):
                p = os.path.join(folder, name)
                if not os.path.isfile(p) or os.path.getsize(p) == 0:
                    out.append('%s is missing or empty' % name)
    if exe[:2] != b'MZ':
        out.append('Vazedu.exe is no executable')
    original = version_string(exe, 'OriginalFilename')
    if original != 'Vazedu.exe':
        out.append('the version resource names the program %r' % original)
    for key in ('FileVersion', 'ProductVersion'):
        value = version_string(exe, key)
        if value != version + '.0':
            out.append('%s is %r, the package says %s' % (key, value, version))
    for language in LANGUAGES:
        if ('resources_softV1/lang/%s/gdstrings.ini' % language).encode() not in exe:
            out.append('the program carries no language file for %s' % language)
    try:
        with open(path + '.sha1') as f:
            announced = f.read()
    except FileNotFoundError:
        return out + ['no digest file beside it']
    with open(path, 'rb') as f:
        actual = hashlib.sha1(f.read()).hexdigest()
    if announced != actual + '\n':
        out.append('the digest file holds %r, the package\'s SHA-1 is %s' % (announced, actual))
    return out


if __name__ == '__main__':
    sys.exit(file_checks.run(sys.argv[1:], lambda path: (problems(path), ''), __doc__))
