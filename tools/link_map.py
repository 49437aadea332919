"""What a program's link took, read from the GNU linker's map
(-Wl,-Map=...), and which of it this build compiled: the notices
(tools/notices.py) and the corresponding source (tools/source_archive.py)
both follow it."""
import os
import re


def linked_files(map_text):
    """(archive, member) for each archive member the link took, (object, '')
    for each object it loaded."""
    files = set()
    section = map_text.split('\nDiscarded input sections', 1)[0]
    for line in section.splitlines():
        # A member the link took ("archive(member)", the whole line), or a
        # common symbol it allocated ("symbol  0xsize  archive(member)", the
        # symbol on a line of its own when long).
        m = (re.match(r'(?:\S+)?\s+0x[0-9a-fA-F]+\s+(\S.*?\.a)\(([^)]*)\)$', line.rstrip()) or
             re.match(r'(\S.*?\.a)\(([^)]*)\)$', line.rstrip()))
        if m:
            files.add((m.group(1), m.group(2)))
    for line in map_text.splitlines():
        m = re.match(r'LOAD (.*\.(?:o|obj))$', line)
        if m:
            files.add((m.group(1), ''))
    return files


def _target_folder(folder):
    """Whether |folder| (relative to the build) lies in a target's object
    folder, <dir>/CMakeFiles/<target>.dir/..."""
    parts = folder.split(os.sep)
    return any(a == 'CMakeFiles' and b.endswith('.dir') for a, b in zip(parts, parts[1:]))


def own_objects(build, path, member):
    """The objects of this build (relative to |build|, a real path) that a
    linked file stands for: a loaded object that a target compiled, or the
    member of a target's archive (lib<target>.a, beside CMakeFiles/
    <target>.dir, which holds the member's object). Empty for anything
    else, in the build folder or not: a file merely lying there is no
    object of ours."""
    full = os.path.realpath(os.path.join(build, path))
    if not full.startswith(build + os.sep):
        return []
    relative = os.path.relpath(full, build)
    if not member:
        return [relative] if _target_folder(os.path.dirname(relative)) else []
    name = re.match(r'lib(.+)\.a$', os.path.basename(relative))
    if not name:
        return []
    objects = os.path.join(os.path.dirname(full), 'CMakeFiles', name.group(1) + '.dir')
    found = []
    for root, _, names in os.walk(objects):
        if member in names:
            found.append(os.path.relpath(os.path.join(root, member), build))
    return sorted(found)
