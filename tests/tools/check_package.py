#!/usr/bin/env python3
"""Unpacks release packages (tools/package.py) and checks their layout as
the update installs a package: the first item is the folder "Vazedu/"; the
files lie directly in it (the update copies only those); they are the
program as Vazedu.exe, the name its version resource gives, with the
package's version, carrying the skin with every language file, LICENSE and
THIRD-PARTY-NOTICES.txt; beside the zip its SHA-1 as the update reply
carries it.

The program is packed without symbols or debug info; it names the debug
file beside the zip (Vazedu-<version>-<arch>.dbg, .gnu_debuglink), which is
that very file (its CRC) for that very image, and with which addr2line reads
an address of the packed program as its function and source line. The
notices name the compiler's runtime and the skin font with their licences
and say where the source is. A release package (--release) also has its
corresponding source beside it: the tree, with the script that builds the
libraries, and the Debian source package of every library the notices name.

    check_package.py [--release] <Vazedu-<version>-<arch>.zip>...
"""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile
import zlib

import check_imports
import file_checks

FILES = {'Vazedu.exe', 'LICENSE', 'THIRD-PARTY-NOTICES.txt'}
# In every program, whatever it links besides: the notices name each.
ALWAYS = ('mingw-w64', 'winpthreads', 'gcc-runtime', 'Vazedu Sans')
# What the notices say of them.
NOTICE_WORDS = ('GCC Runtime Library exception', 'GCC RUNTIME LIBRARY EXCEPTION', 'mingw-w64-libraries/winpthreads',
                'SIL OPEN FONT LICENSE', 'Vazedu-<version>-source.tar')
# The tree's files a source archive must hold.
TREE = ('CMakeLists.txt', 'LICENSE', 'tools/build-deps.sh', 'app/main.cpp')
# Rows of the notices whose source is not a library's own package.
NOT_PACKAGES = {'winpthreads', 'gcc-runtime', 'Vazedu'}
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


def debug_problems(exe_path, zip_path, stem):
    out = []
    exe = check_imports.Pe(exe_path)
    if exe.symbol_count:
        out.append('Vazedu.exe carries a symbol table (%d symbols): the package ships it stripped' % exe.symbol_count)
    if any(name.startswith('.debug') for name in exe.named):
        out.append('Vazedu.exe carries debug info: the package ships it stripped')
    link = exe.named.get('.gnu_debuglink')
    if link is None:
        return out + ['Vazedu.exe names no debug file (.gnu_debuglink)']
    link = link[2]
    name = link[:link.index(b'\0')].decode('ascii', 'replace')
    crc_at = (len(name) + 1 + 3) // 4 * 4
    crc = int.from_bytes(link[crc_at:crc_at + 4], 'little')
    if name != stem + '.dbg':
        out.append('Vazedu.exe names the debug file %r, not %r' % (name, stem + '.dbg'))
    debug_path = os.path.join(os.path.dirname(zip_path), stem + '.dbg')
    if not os.path.isfile(debug_path):
        return out + ['no %s beside the package' % os.path.basename(debug_path)]
    with open(debug_path, 'rb') as f:
        if zlib.crc32(f.read()) != crc:
            out.append('%s is not the debug file Vazedu.exe names (its CRC differs)' % os.path.basename(debug_path))
    debug = check_imports.Pe(debug_path)
    if not debug.symbol_count:
        out.append('the debug file holds no symbols')
    for section in ('.debug_info', '.debug_line'):
        if section not in debug.named:
            out.append('the debug file has no %s' % section)
    if debug.named.get('.text', (0, 0))[:2] != exe.named.get('.text', (1, 1))[:2]:
        out.append('the debug file describes another image (its .text lies elsewhere)')
    return out + address_problems(exe, exe_path, debug_path)


def address_problems(exe, exe_path, debug_path):
    """An address in the packed program, as a crash report gives it, read
    with the debug file: the program's entry function and its source."""
    tools = 'x86_64-w64-mingw32-' if exe.pe32plus else 'i686-w64-mingw32-'
    symbols = subprocess.run([tools + 'nm', debug_path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             text=True).stdout
    m = re.search(r'^([0-9a-f]+) T _?wWinMain(@16)?$', symbols, re.M)
    if not m:
        return ['the debug file has no symbol wWinMain']
    with tempfile.TemporaryDirectory() as beside:
        exe_copy = os.path.join(beside, 'Vazedu.exe')
        shutil.copyfile(exe_path, exe_copy)
        os.symlink(os.path.abspath(debug_path), os.path.join(beside, os.path.basename(debug_path)))
        read = subprocess.run([tools + 'addr2line', '-f', '-e', exe_copy, '0x%x' % (int(m.group(1), 16) + 4)],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout
    if 'wWinMain' not in read or not re.search(r'main\.cpp:\d+', read):
        return ['the address of wWinMain in Vazedu.exe reads as %r with the debug file beside it' % read.strip()]
    return []


def notice_problems(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        text = f.read()
    summary = text.split('Corresponding source', 1)[0]
    rows = [line.split()[0] for line in summary.splitlines() if line.startswith('  ') and line.strip()]
    out = []
    for component in ALWAYS:
        if component.split()[0] not in rows:
            out.append('the notices name no %s' % component)
    for words in NOTICE_WORDS:
        if words not in text:
            out.append('the notices lack "%s"' % words)
    return out, rows


def source_problems(zip_path, version, rows):
    source = os.path.join(os.path.dirname(zip_path), 'Vazedu-%s-source.tar' % version)
    if not os.path.isfile(source):
        return ['no %s beside the package' % os.path.basename(source)]
    top = 'Vazedu-%s-source/' % version
    with tarfile.open(source) as archive:
        names = set(archive.getnames())
        listing = archive.extractfile(top + 'third-party/VERSIONS.txt') if top + 'third-party/VERSIONS.txt' in names \
            else None
        versions = listing.read().decode('utf-8', 'replace') if listing else ''
    out = ['the source holds no %s' % n for n in TREE if top + n not in names]
    for package in rows:
        if package in NOT_PACKAGES:
            continue
        dsc = [n for n in names if n.startswith('%sthird-party/%s/%s_' % (top, package, package)) and n.endswith('.dsc')]
        binary = re.search(r'^%s\S* \S+: Debian binary package' % re.escape(package), versions, re.M)
        if not dsc and not binary:
            out.append('the source holds no Debian source package of %s' % package)
    return out


def problems(path, release):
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
            out += debug_problems(exe_path, path, m.group(0)[:-len('.zip')])
            rows = []
            notices = os.path.join(folder, 'THIRD-PARTY-NOTICES.txt')
            if os.path.isfile(notices):
                found, rows = notice_problems(notices)
                out += found
            if release:
                out += source_problems(path, version, rows)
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
    paths = [a for a in sys.argv[1:] if a != '--release']
    releases = {b for a, b in zip(sys.argv[1:], sys.argv[2:]) if a == '--release'}
    sys.exit(file_checks.run(paths, lambda path: (problems(path, path in releases), ''), __doc__))
