#!/usr/bin/env python3
"""Puts the audio stand-in in place of the system's audio endpoint server
in a Wine prefix made for one run (never a shared one):

  install_standin.py <prefix> <mmdevapi.dll>

The DLL goes where the prefix's own mmdevapi.dll is (system32 for a 64-bit
one, syswow64 for a 32-bit one in a 64-bit prefix): the class registration
names that file. The prefix's file is a hard link to the template's
(tools/copy-prefix.sh), so it is unlinked first, never written through. The
prefix's DLL overrides then load it native first."""
import os
import shutil
import sys


def _machine(path):
    with open(path, 'rb') as f:
        head = f.read(4096)
    pe = int.from_bytes(head[60:64], 'little')
    if head[pe:pe + 4] != b'PE\0\0':
        raise ValueError('%s is not a PE file' % path)
    return int.from_bytes(head[pe + 4:pe + 6], 'little')


def install(prefix, dll):
    windows = os.path.join(prefix, 'drive_c', 'windows')
    is64 = _machine(dll) == 0x8664
    folder = os.path.join(windows, 'system32' if is64 or not os.path.isdir(os.path.join(windows, 'syswow64'))
                          else 'syswow64')
    target = os.path.join(folder, 'mmdevapi.dll')
    if os.path.lexists(target):
        os.remove(target)
    shutil.copyfile(dll, target)
    with open(os.path.join(prefix, 'user.reg'), 'a') as f:
        f.write('\n[Software\\\\Wine\\\\DllOverrides]\n"mmdevapi"="native,builtin"\n')
    return target


if __name__ == '__main__':
    print('audio stand-in: %s' % install(sys.argv[1], sys.argv[2]))
