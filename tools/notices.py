#!/usr/bin/env python3
"""Writes a program's THIRD-PARTY-NOTICES.txt from what its link really
pulled in:

    tools/notices.py --map <program>.map --deps <deps prefix> --host <triplet>
        --build <build dir> --sources <the program's source folders>...
        --font-licence <OFL.txt> --out THIRD-PARTY-NOTICES.txt

The linker's map names every archive member and object the program holds.
Each belongs to this build (our own code: what its targets compiled,
tools/link_map.py), to a library of the deps prefix
(tools/build-deps.sh: its package's licence was checked against the list the
program's GPL-3.0-or-later allows), or to the compiler's runtime (MinGW-w64's
C runtime and import libraries, winpthreads, GCC's libgcc and libstdc++),
whose licences tools/build-deps.sh recorded too. A file of no known origin
(one that merely lies in the build folder included),
or a library without a checked licence, fails the build: nothing goes into
the program unlicensed. Header-only libraries leave nothing in the map:
those whose headers the program's sources include (outside comments and
"#if 0") count as linked. The
notices then list
exactly those components, with their copyright and licence texts, the skin
font with its licence, and where the corresponding source is."""
import argparse
import os
import re
import sys

from link_map import linked_files, own_objects

INTRO = """Third-party software in this program

The program is free software under the GNU General Public License, version 3
or (at your option) any later version (see LICENSE). It contains the
following, each under the licence named, in the version Debian distributes;
their copyright and licence texts follow as Debian's packages give them.
"""

SOURCE = """Corresponding source

The program's complete corresponding source is published beside every
release package and from the same place, at no further charge:
Vazedu-<version>-source.tar, <version> being the package's (Vazedu-<version>-
<arch>.zip). It holds the program's source tree at that version, with
tools/build-deps.sh, the script that builds every library above, and the
exact Debian source packages those libraries are built from.
"""

FONT = 'Vazedu Sans'


def fail(problems):
    for p in problems:
        print('notices: ' + p, file=sys.stderr)
    sys.exit(1)


def read_pairs(path):
    """Lines of "<first word> <rest>" as a dict."""
    out = {}
    with open(path) as f:
        for line in f:
            key, _, rest = line.strip().partition(' ')
            if key and not key.startswith('#'):
                out[key] = rest.strip()
    return out


def without_comments(text):
    """|text| with its comments blanked, line breaks kept; a text literal's
    "//" or "/*" starts none."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            i = text.find('\n', i)
            i = n if i < 0 else i
        elif text.startswith('/*', i):
            end = text.find('*/', i + 2)
            end = n if end < 0 else end + 2
            out.append('\n' * text.count('\n', i, end) or ' ')
            i = end
        elif c in '"\'':
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def compiled_includes(text):
    """The names a source's #include lines give, leaving out those in
    comments and in the dead branch of an "#if 0" (its #else or #elif
    branch is compiled)."""
    names = []
    dead = 0  # depth inside the "#if 0" being skipped, 0 when live
    for line in without_comments(text).splitlines():
        directive = re.match(r'\s*#\s*(\w+)\s*(.*)', line)
        if not directive:
            continue
        word, rest = directive.group(1), directive.group(2).strip()
        if dead:
            if word in ('if', 'ifdef', 'ifndef'):
                dead += 1
            elif word == 'endif' or (dead == 1 and word in ('else', 'elif')):
                dead -= 1
        elif word == 'if' and rest in ('0', 'false'):
            dead = 1
        elif word == 'include':
            m = re.match(r'[<"]([^>"]+)[>"]', rest)
            if m:
                names.append(m.group(1))
    return names


def included_packages(folders, headers):
    """Packages of header-only libraries whose headers the sources include."""
    found = set()
    for folder in folders:
        for root, _, names in os.walk(folder):
            for name in names:
                if not name.endswith(('.h', '.hpp', '.cpp', '.c', '.inl')):
                    continue
                with open(os.path.join(root, name), errors='replace') as f:
                    for included in compiled_includes(f.read()):
                        if included in headers:
                            found.add(headers[included])
    return found


def component_of(path, member, deps_lib, host, lib_packages):
    """The component a linked file (an archive's member) belongs to: a
    package name; None when its origin is unknown."""
    name = os.path.basename(path)
    folder = os.path.dirname(path)
    if folder == deps_lib or folder == '/usr/%s/lib' % host:
        if name in lib_packages:
            return lib_packages[name]
        if folder == deps_lib:
            return None
        # MinGW-w64's own: the C runtime, its start-up objects, the import
        # libraries; winpthreads is a library of the same project.
        # libpthread.a is a copy of libwinpthread.a.
        winpthreads = name in ('libpthread.a', 'libwinpthread.a') or member.startswith('libwinpthread')
        return 'winpthreads' if winpthreads else 'mingw-w64'
    if re.match(r'/usr/lib/gcc/%s/[^/]+$' % re.escape(host), folder):
        return 'gcc-runtime'
    return None


def main():
    p = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    p.add_argument('--map', required=True)
    p.add_argument('--deps', required=True)
    p.add_argument('--host', required=True)
    p.add_argument('--build', required=True)
    p.add_argument('--font-licence', required=True)
    p.add_argument('--sources', nargs='+', required=True)
    p.add_argument('--out', required=True)
    args = p.parse_args()

    deps = os.path.realpath(args.deps)
    build = os.path.realpath(args.build)
    share = os.path.join(deps, 'share')
    lib_packages = read_pairs(os.path.join(share, 'deps-libs.txt'))
    licences = read_pairs(os.path.join(share, 'deps-licences.txt'))
    headers = read_pairs(os.path.join(share, 'deps-headers.txt'))
    with open(args.map, errors='replace') as f:
        files = linked_files(f.read())
    if not files:
        fail(['%s names nothing the link took: not a linker map' % args.map])

    problems, found, unknown = [], included_packages(args.sources, headers), set()
    for path, member in sorted(files):
        full = os.path.realpath(os.path.join(build, path))
        # Our own: what the build's targets compiled, not whatever lies in
        # the build folder (a library copied there is still a library).
        if own_objects(build, path, member):
            continue
        component = component_of(full, member, os.path.join(deps, 'lib'), args.host, lib_packages)
        if component is None:
            unknown.add('%s(%s)' % (full, member) if member else full)
        else:
            found.add(component)
    problems += ['the program links %s, which no checked licence covers: only libraries that '
                 'tools/build-deps.sh builds or records, and what this build compiles, may be linked' % path
                 for path in sorted(unknown)]
    for component in sorted(found):
        if component not in licences:
            problems.append('the program holds %s, whose licence tools/build-deps.sh has not checked' % component)
        elif not os.path.isfile(os.path.join(share, 'notices', component + '.txt')):
            problems.append('no notice for %s in %s' % (component, share))
    if problems:
        fail(problems)

    # In the order tools/build-deps.sh recorded them: the runtime, then the
    # libraries.
    order = [c for c in licences if c in found]
    with open(args.font_licence, encoding='utf-8') as f:
        font = f.read()
    rows = [(c, licences[c]) for c in order] + [
        (FONT, 'OFL-1.1 (the skin font: a cut of Noto Sans CJK SC and Noto Sans)')]
    width = max(len(c) for c, _ in rows) + 2
    parts = [INTRO + '\n', '\n'.join('  %-*s%s' % (width, c, l) for c, l in rows) + '\n', '\n' + SOURCE + '\n']
    for c in order:
        with open(os.path.join(share, 'notices', c + '.txt'), encoding='utf-8', errors='replace') as f:
            parts.append(f.read())
    rule = '=' * 80
    parts.append('%s\n%s, the skin font\nUsed under: OFL-1.1 (SIL Open Font License 1.1)\n%s\n\n%s' % (
        rule, FONT, rule, font))
    text = ''.join(parts)
    partial = args.out + '.part'
    with open(partial, 'w', encoding='utf-8') as f:
        f.write(text)
    os.replace(partial, args.out)


if __name__ == '__main__':
    main()
