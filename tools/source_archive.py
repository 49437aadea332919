#!/usr/bin/env python3
"""Writes the corresponding source of a release package beside it:

    tools/source_archive.py --tree <repo> --deps <deps prefix> --version 1.0.0 --out <build>

makes <out>/Vazedu-<version>-source.tar with one folder,
Vazedu-<version>-source/: the source tree the program was built from (the
files git tracks, as they are in the work tree; every file but build/ where
the tree is no git checkout), with tools/build-deps.sh, the script that
builds the libraries, and third-party/: the Debian source packages of every
library in the program (the .dsc and the files it lists, as
tools/build-deps.sh keeps them in <deps prefix>/share/sources) and
VERSIONS.txt, which names them. The same inputs give the same bytes. The
release_package target runs this (app/CMakeLists.txt).
"""
import argparse
import io
import os
import subprocess
import sys
import tarfile

# Folders of an unpacked source archive that are not the tree's own.
NOT_THE_TREE = {'build', 'third-party', '.git'}


def fail(text):
    print('source archive: ' + text, file=sys.stderr)
    sys.exit(1)


def tree_files(tree):
    """The tree's files, relative to it, sorted."""
    listed = subprocess.run(['git', '-C', tree, 'ls-files', '-z'], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    if listed.returncode == 0:
        names = [n for n in listed.stdout.decode('utf-8').split('\0') if n]
        return sorted(n for n in names if os.path.isfile(os.path.join(tree, n)))
    out = []
    for root, dirs, names in os.walk(tree):
        if root == tree:
            dirs[:] = [d for d in dirs if d not in NOT_THE_TREE]
        out += [os.path.relpath(os.path.join(root, n), tree) for n in names]
    return sorted(out)


def main():
    p = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    p.add_argument('--tree', required=True)
    p.add_argument('--deps', required=True)
    p.add_argument('--version', required=True)
    p.add_argument('--out', required=True)
    args = p.parse_args()

    sources = os.path.join(args.deps, 'share', 'sources')
    versions = os.path.join(args.deps, 'share', 'deps-versions.txt')
    if not os.path.isdir(sources) or not os.path.isfile(versions):
        fail('%s holds no Debian sources of the libraries: run tools/build-deps.sh' % args.deps)
    top = 'Vazedu-%s-source' % args.version
    epoch = int(os.environ.get('SOURCE_DATE_EPOCH') or 0)

    def add(archive, name, path=None, data=None):
        info = tarfile.TarInfo('%s/%s' % (top, name))
        info.mtime, info.uid, info.gid, info.uname, info.gname = epoch, 0, 0, '', ''
        if data is None:
            info.size = os.path.getsize(path)
            info.mode = 0o755 if os.access(path, os.X_OK) else 0o644
            with open(path, 'rb') as f:
                archive.addfile(info, f)
        else:
            info.size, info.mode = len(data), 0o644
            archive.addfile(info, io.BytesIO(data))

    target = os.path.join(args.out, top + '.tar')
    with tarfile.open(target + '.part', 'w', format=tarfile.PAX_FORMAT) as archive:
        for name in tree_files(args.tree):
            add(archive, name, os.path.join(args.tree, name))
        packages = sorted(os.listdir(sources))
        if not packages:
            fail('%s is empty' % sources)
        for package in packages:
            for name in sorted(os.listdir(os.path.join(sources, package))):
                add(archive, 'third-party/%s/%s' % (package, name), os.path.join(sources, package, name))
        with open(versions, 'rb') as f:
            listing = f.read()
        note = (b'# The Debian source packages in this folder, each as Debian distributes it\n'
                b'# (unpack one with dpkg-source -x <package>.dsc); tools/build-deps.sh builds\n'
                b'# the libraries from them. The libraries this program was built from:\n')
        add(archive, 'third-party/VERSIONS.txt', data=note + listing)
    os.replace(target + '.part', target)
    print('source archive: %s' % target)


if __name__ == '__main__':
    main()
