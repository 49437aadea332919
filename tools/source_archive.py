#!/usr/bin/env python3
"""Writes the corresponding source of a release package beside it:

    tools/source_archive.py --tree <repo> --deps <deps prefix> --version 1.0.0 --out <build>
        --map <build>/app/Vantalo.map --build <build> --ninja <ninja>

makes <out>/Vazedu-<version>-source.tar with one folder,
Vazedu-<version>-source/: the source tree the program was built from (the
files git tracks, as they are in the work tree; every file but build/ where
the tree is no git checkout), with tools/build-deps.sh, the script that
builds the libraries, and third-party/: the Debian source packages of every
library in the program (the .dsc and the files it lists, as
tools/build-deps.sh keeps them in <deps prefix>/share/sources) and
VERSIONS.txt, which names them. The same inputs give the same bytes. The
release_package target runs this (app/CMakeLists.txt).

Every file of the tree that went into the program must be in it: the
objects of this build that the program's link took (its linker map,
tools/link_map.py) were compiled from the files Ninja recorded for each;
one of those the archive would not hold (a source or header git does not
track) fails, naming it, and no archive is written.
"""
import argparse
import io
import os
import subprocess
import sys
import tarfile

from link_map import linked_files, own_objects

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


def compiled_files(tree, build, map_path, ninja):
    """The tree's files (relative to it) that the objects of this build in
    the program were compiled from; files the build made are left out."""
    tree, build = os.path.realpath(tree), os.path.realpath(build)
    with open(map_path, errors='replace') as f:
        linked = linked_files(f.read())
    objects = sorted({o for path, member in linked for o in own_objects(build, path, member)})
    if not objects:
        fail('%s names no object of the build in %s' % (map_path, build))
    listed = subprocess.run([ninja, '-C', build, '-t', 'deps'] + objects, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    if listed.returncode != 0:
        fail('%s -t deps failed: %s' % (ninja, listed.stdout.strip()[-400:]))
    files, counted = set(), set()
    for line in listed.stdout.splitlines():
        if not line.startswith(' ') and ': #deps ' in line:
            target, _, rest = line.partition(': #deps ')
            if int(rest.split(',')[0]) > 0:
                counted.add(target)
        elif line.startswith(' ') and line.strip():
            full = os.path.realpath(os.path.join(build, line.strip()))
            if full.startswith(tree + os.sep) and not full.startswith(build + os.sep):
                files.add(os.path.relpath(full, tree))
    unknown = [o for o in objects if o not in counted]
    if unknown:
        fail('the build recorded no sources of %s: build it with Ninja first' % ', '.join(unknown[:5]))
    return files


def main():
    p = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    p.add_argument('--tree', required=True)
    p.add_argument('--deps', required=True)
    p.add_argument('--version', required=True)
    p.add_argument('--out', required=True)
    p.add_argument('--map', required=True, help="the program's linker map")
    p.add_argument('--build', required=True, help='the build folder the map and its objects are in')
    p.add_argument('--ninja', required=True, help='the Ninja that built it')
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

    names = tree_files(args.tree)
    missing = sorted(compiled_files(args.tree, args.build, args.map, args.ninja) - set(names))
    if missing:
        fail('the program was compiled from files the archive would not hold (not tracked by git?): %s' %
             ', '.join(missing))
    target = os.path.join(args.out, top + '.tar')
    with tarfile.open(target + '.part', 'w', format=tarfile.PAX_FORMAT) as archive:
        for name in names:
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
