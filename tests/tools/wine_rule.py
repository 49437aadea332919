#!/usr/bin/env python3
"""tools/wine-arch.sh, the one rule of every Wine start, on hosts of every
kind (stand-in loaders that run or not): both builds run in a 64-bit prefix
with its server wherever the host has 64-bit Wine, each program with the
loader of its own architecture, and a program the host cannot run is
refused with the reason. What it prints is taken by the shell's eval
whatever the paths hold, the PE header's offset is read as the
little-endian field it is, and a shell that sources the rule keeps no
variable of it but the three it sets. And no script, test or bench makes
the choice again by itself.

    wine_rule.py <repo>
"""
import os
import re
import subprocess
import sys
import tempfile

I386, AMD64 = b'\x4c\x01', b'\x64\x86'

# A host: which of Wine's loaders run there.
HOSTS = {
    'both': {'wine': True, 'wine64': True},
    'no IA-32': {'wine': False, 'wine64': True},
    '32-bit only': {'wine': True},
}

# host, program, expected (WINEARCH, server, loader) or the refusal's words.
CASES = [
    ('both', 'pe64', ('win64', 'wineserver64', 'wine64')),
    ('both', 'pe64 far', ('win64', 'wineserver64', 'wine64')),
    ('both', 'pe32', ('win64', 'wineserver64', 'wine')),
    ('both', 'i686', ('win64', 'wineserver64', 'wine')),
    ('both', 'x86_64', ('win64', 'wineserver64', 'wine64')),
    ('both', '', ('win64', 'wineserver64', 'wine64')),
    ('both', 'wineboot', ('win64', 'wineserver64', 'wine64')),
    ('no IA-32', 'pe64', ('win64', 'wineserver64', 'wine64')),
    ('no IA-32', 'pe32', 'cannot run 32-bit'),
    ('no IA-32', 'i686', 'cannot run 32-bit'),
    ('no IA-32', 'wineboot', ('win64', 'wineserver64', 'wine64')),
    ('32-bit only', 'pe32', ('win32', 'wineserver32', 'wine')),
    ('32-bit only', 'wineboot', ('win32', 'wineserver32', 'wine')),
    ('32-bit only', 'pe64', 'No Wine loader'),
]


def host_folder(root, name):
    # Wine's folder as a path the shell must be told to take as it is.
    folder = os.path.join(root, "%s it's $HOME `x`" % name)
    os.makedirs(folder)
    for loader, runs in HOSTS[name].items():
        path = os.path.join(folder, loader)
        with open(path, 'w') as f:
            f.write('#!/bin/sh\nexit %d\n' % (0 if runs else 1))
        os.chmod(path, 0o755)
    return folder


def program(root, machine, offset=0x40):
    """A PE file whose header lies at |offset|."""
    path = os.path.join(root, 'program-%s-%d.exe' % (machine.hex(), offset))
    with open(path, 'wb') as f:
        f.write(b'MZ' + bytes(0x3A) + offset.to_bytes(4, 'little') + bytes(offset - 0x40) + b'PE\0\0' + machine +
                bytes(64))
    return path


# Takes the rule's output as its callers do (eval), then prints the three.
EVAL = 'out=$("$0" "$@") || exit $?; eval "$out" && printf "%s\\n" "$WINEARCH" "$WINESERVER" "$VZ_WINE_LOADER"'
# Sources the rule as tools/wine.sh does and lists the shell's variables
# before and after the choice (the three it sets unset first, as the
# test's own environment may hold them).
SOURCED = ('unset WINEARCH WINESERVER VZ_WINE_LOADER; VZ_WINE_ARCH_SOURCED=1; . "$0"; '
           'names() { set | sed -n "s/^\\([A-Za-z_][A-Za-z0-9_]*\\)=.*/\\1/p" | sort; }; '
           'names >"$2"; wine_arch "$1"; names >"$3"')


def choice_problems(repo):
    out = []
    with tempfile.TemporaryDirectory() as root:
        hosts = {name: host_folder(root, name) for name in HOSTS}
        # 264 (08 01 00 00) reads as another offset in any other byte order.
        programs = {'pe32': program(root, I386), 'pe64': program(root, AMD64),
                    'pe64 far': program(root, AMD64, 0x108)}
        for host, what, expected in CASES:
            argument = programs.get(what, what)
            done = subprocess.run(['sh', '-c', EVAL, os.path.join(repo, 'tools', 'wine-arch.sh')] +
                                  ([argument] if argument else []),
                                  env=dict(os.environ, VZ_WINE_LIB=hosts[host]), stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True)
            case = 'host with %s Wine, program %r' % (host, what)
            if isinstance(expected, str):
                if done.returncode != 2 or expected not in done.stderr:
                    out.append('%s: not refused with "%s" (status %d, %r)' % (
                        case, expected, done.returncode, done.stderr))
                continue
            chosen = done.stdout.split('\n')[:3] + ['', '', '']
            got = (chosen[0], os.path.basename(chosen[1]), os.path.basename(chosen[2]))
            if any(os.path.dirname(path) != hosts[host] for path in chosen[1:3]):
                got += ('in %r' % os.path.dirname(chosen[1]),)
            if done.returncode != 0 or got != expected:
                out.append('%s: chose %s (status %d, %r), not %s' % (case, got, done.returncode, done.stderr,
                                                                     expected))
        for shell in ('sh', 'bash'):
            listed = [os.path.join(root, 'before'), os.path.join(root, 'after')]
            done = subprocess.run([shell, '-c', SOURCED, os.path.join(repo, 'tools', 'wine-arch.sh'),
                                   programs['pe32']] + listed, env=dict(os.environ, VZ_WINE_LIB=hosts['both']),
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            names = []
            for path in listed:
                with open(path) as f:
                    names.append(set(f.read().split()))
            left = names[1] - names[0] - {'_'}
            if done.returncode != 0 or left != {'WINEARCH', 'WINESERVER', 'VZ_WINE_LOADER'}:
                out.append('sourced in %s: the shell keeps %s (status %d, %r)' % (
                    shell, sorted(left), done.returncode, done.stdout))
    return out


def copies(repo):
    """Files other than the rule that name Wine's loaders or servers."""
    out = []
    pattern = re.compile(r'/usr/lib/wine|wineserver(32|64)|WINEARCH=win|WINEARCH\s*=\s*[\'"]win')
    for top in ('tools', 'bench', 'tests', 'cmake'):
        for root, _, names in os.walk(os.path.join(repo, top)):
            for name in names:
                path = os.path.join(root, name)
                if path == os.path.join(repo, 'tools', 'wine-arch.sh') or path == os.path.abspath(__file__):
                    continue
                if not name.endswith(('.sh', '.py', '.cmake', '.txt')) and '.' in name:
                    continue
                with open(path, errors='replace') as f:
                    for number, line in enumerate(f, 1):
                        if pattern.search(line):
                            out.append('%s:%d makes the Wine choice itself: %s' % (
                                os.path.relpath(path, repo), number, line.strip()))
    return out


if __name__ == '__main__':
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    found = choice_problems(sys.argv[1]) + copies(sys.argv[1])
    for line in found:
        print('FAIL ' + line)
    print('%d cases of the rule, %s' % (len(CASES), 'problems above' if found else 'all as expected'))
    sys.exit(1 if found else 0)
