"""The shared end of the build's file checks (check_imports.py,
check_package.py): each file is checked, each problem printed on a line of
its own, and the exit status says whether any file had one."""
import os


def run(paths, check, usage):
    """check(path) -> (problems, summary of a good file); returns the exit status."""
    if not paths:
        print(usage)
        return 2
    failed = False
    for path in paths:
        if not os.path.isfile(path):
            print('FAIL %s: not built' % path)
            failed = True
            continue
        found, summary = check(path)
        for line in found:
            print('FAIL %s: %s' % (path, line))
        failed = failed or bool(found)
        if not found:
            print('ok   %s%s' % (path, summary))
    return 1 if failed else 0
