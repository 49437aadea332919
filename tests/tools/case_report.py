"""The shared end of the tools' case tables (notices_follow_the_link.py,
source_follows_the_link.py): run with the repository's path, each problem
on a line of its own, and the exit status says whether there was one."""
import sys


def main(doc, problems, cases, what):
    """problems(repo) -> lines; |cases| of |what| were tried. Exits."""
    if len(sys.argv) != 2:
        print(doc)
        sys.exit(2)
    found = problems(sys.argv[1])
    for line in found:
        print('FAIL ' + line)
    print('%d %s, %s' % (len(cases), what, 'problems above' if found else 'each as expected'))
    sys.exit(1 if found else 0)
