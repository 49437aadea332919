#!/usr/bin/env python3
"""Fails when a built program would not load on Windows 7.

Reads each executable's import tables (ordinary and delay-loaded) with a small
PE reader of its own and fails on any function Windows 7 lacks (the names
MinGW-w64's headers declare only for Windows 8 and later, newer_imports.txt,
made by list_newer_imports.sh, plus those the headers declare unguarded,
below), on any DLL Windows 7 does not have, and on a subsystem version above
6.1 (the loader refuses such an image). A 32-bit executable must also be
large-address-aware.

    check_imports.py <program.exe>...
"""
import os
import struct
import sys

import file_checks

HERE = os.path.dirname(os.path.abspath(__file__))

# Documented as Windows 8 or later, but declared by the headers whatever
# _WIN32_WINNT says, so a direct call compiles.
UNGUARDED_NEWER = {
    'GetSystemTimePreciseAsFileTime', 'CreateFile2', 'CopyFile2', 'WaitOnAddress',
    'WakeByAddressSingle', 'WakeByAddressAll', 'SetThreadDescription', 'GetThreadDescription',
    'GetDpiForWindow', 'GetDpiForSystem', 'GetDpiForMonitor', 'SetProcessDpiAwareness',
    'SetProcessDpiAwarenessContext', 'SetThreadDpiAwarenessContext', 'GetSystemMetricsForDpi',
    'AdjustWindowRectExForDpi', 'EnableNonClientDpiScaling', 'GetOverlappedResultEx',
    'CreateFileMappingFromApp', 'MapViewOfFileFromApp', 'SetDefaultDllDirectories',
    'AddDllDirectory', 'RemoveDllDirectory', 'SetCoalescableTimer',
    'InitializeSynchronizationBarrier', 'EnterSynchronizationBarrier',
    'DeleteSynchronizationBarrier', 'QueryInterruptTime', 'QueryInterruptTimePrecise',
    'QueryUnbiasedInterruptTimePrecise', 'GetSystemCpuSetInformation', 'VirtualAlloc2',
    'MapViewOfFile3', 'GetTempPath2A', 'GetTempPath2W', 'ProcessPrng',
    'GetCurrentPackageId', 'GetCurrentPackageFullName', 'GetPackageFamilyName',
    'CreateDXGIFactory2', 'DXGIGetDebugInterface1', 'MFCreateDXGIDeviceManager',
    'MFCreateDXGISurfaceBuffer', 'D3D11On12CreateDevice', 'RoInitialize', 'RoUninitialize',
    'WindowsCreateString', 'WindowsDeleteString', 'InjectTouchInput', 'InitializeTouchInjection',
    'GetPointerType', 'GetPointerInfo', 'EnableMouseInPointer',
}

# DLLs a Windows 7 installation does not have (API sets are Windows 8's).
NEWER_DLL_PREFIXES = ('api-ms-win-', 'ext-ms-')
NEWER_DLLS = {
    'shcore.dll', 'combase.dll', 'dcomp.dll', 'd3d12.dll', 'ucrtbase.dll', 'vcruntime140.dll',
    'windows.storage.dll', 'mincore.dll', 'bcryptprimitives.dll', 'coremessaging.dll',
    'd3d11on12.dll', 'dxcore.dll', 'mfsensorgroup.dll',
}

IMAGE_FILE_LARGE_ADDRESS_AWARE = 0x0020


def newer_functions():
    names = set(UNGUARDED_NEWER)
    with open(os.path.join(HERE, 'newer_imports.txt')) as f:
        names.update(line.strip() for line in f if line.strip())
    return names


class Pe:
    """Just enough of a PE image: its header fields, sections, symbol table
    and import tables."""

    def __init__(self, path):
        with open(path, 'rb') as f:
            self.data = f.read()
        if self.data[:2] != b'MZ':
            raise ValueError('%s: not an executable' % path)
        pe = struct.unpack_from('<I', self.data, 0x3C)[0]
        if self.data[pe:pe + 4] != b'PE\0\0':
            raise ValueError('%s: no PE header' % path)
        self.machine, sections, _, symbols_at, self.symbol_count, optional_size, self.characteristics = \
            struct.unpack_from('<HHIIIHH', self.data, pe + 4)
        opt = pe + 24
        magic = struct.unpack_from('<H', self.data, opt)[0]
        if magic not in (0x10B, 0x20B):
            raise ValueError('%s: unknown optional header 0x%x' % (path, magic))
        self.pe32plus = magic == 0x20B
        self.subsystem_version = struct.unpack_from('<HH', self.data, opt + 48)
        directories = opt + (112 if self.pe32plus else 96)
        count = struct.unpack_from('<I', self.data, directories - 4)[0]
        self.directories = [struct.unpack_from('<II', self.data, directories + 8 * i)
                            for i in range(min(count, 16))]
        table = opt + optional_size
        self.sections = []
        self.named = {}  # section name: (address, size, the bytes in the file)
        strings = symbols_at + 18 * self.symbol_count
        for i in range(sections):
            name, vsize, vaddr, rawsize, rawptr = struct.unpack_from('<8sIIII', self.data, table + 40 * i)
            name = name.rstrip(b'\0')
            if name.startswith(b'/') and name[1:].isdigit():  # a long name, in the string table
                at = strings + int(name[1:])
                name = self.data[at:self.data.index(b'\0', at)]
            self.sections.append((vaddr, max(vsize, rawsize), rawptr))
            self.named[name.decode('ascii', 'replace')] = (vaddr, vsize, self.data[rawptr:rawptr + rawsize])

    def offset(self, rva):
        for vaddr, size, rawptr in self.sections:
            if vaddr <= rva < vaddr + size:
                return rva - vaddr + rawptr
        raise ValueError('RVA 0x%x lies in no section' % rva)

    def text(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b'\0', start)].decode('ascii', 'replace')

    def names(self, table_rva):
        """The names a thunk table imports ('#n' for an ordinal)."""
        size = 8 if self.pe32plus else 4
        ordinal_flag = 1 << (size * 8 - 1)
        at = self.offset(table_rva)
        out = []
        while True:
            value = int.from_bytes(self.data[at:at + size], 'little')
            if value == 0:
                return out
            out.append('#%d' % (value & 0xFFFF) if value & ordinal_flag else self.text(value + 2))
            at += size

    def imports(self):
        """{dll name in lower case: [function names]} of both import tables."""
        found = {}
        rva = self.directories[1][0] if len(self.directories) > 1 else 0
        if rva:
            at = self.offset(rva)
            while True:
                lookup, _, _, name, iat = struct.unpack_from('<IIIII', self.data, at)
                if name == 0:
                    break
                found.setdefault(self.text(name).lower(), []).extend(self.names(lookup or iat))
                at += 20
        rva = self.directories[13][0] if len(self.directories) > 13 else 0
        if rva:
            at = self.offset(rva)
            while True:
                fields = struct.unpack_from('<8I', self.data, at)
                if fields[1] == 0:
                    break
                # Old-style descriptors (attribute bit 0 clear) hold addresses.
                base = 0 if fields[0] & 1 else self.image_base()
                found.setdefault(self.text(fields[1] - base).lower(), []).extend(
                    self.names(fields[4] - base))
                at += 32
        return found

    def image_base(self):
        opt = struct.unpack_from('<I', self.data, 0x3C)[0] + 24
        if self.pe32plus:
            return struct.unpack_from('<Q', self.data, opt + 24)[0]
        return struct.unpack_from('<I', self.data, opt + 28)[0]


def problems(path, newer):
    pe = Pe(path)
    out = []
    imports = pe.imports()
    if not imports:
        out.append('no imports read: the reader or the image is broken')
    for dll, functions in sorted(imports.items()):
        if dll.startswith(NEWER_DLL_PREFIXES) or dll in NEWER_DLLS:
            out.append('imports %s, which Windows 7 does not have' % dll)
        for name in functions:
            if name in newer:
                out.append('imports %s!%s, which Windows 7 lacks' % (dll, name))
    if pe.subsystem_version > (6, 1):
        out.append('subsystem version %d.%d: Windows 7 refuses images above 6.1' % pe.subsystem_version)
    if not pe.pe32plus and not pe.characteristics & IMAGE_FILE_LARGE_ADDRESS_AWARE:
        out.append('a 32-bit image that is not large-address-aware')
    return out, sum(len(f) for f in imports.values()), len(imports)


def check(path, newer):
    found, functions, dlls = problems(path, newer)
    return found, ': %d functions from %d DLLs, all on Windows 7' % (functions, dlls)


if __name__ == '__main__':
    names = newer_functions()
    sys.exit(file_checks.run(sys.argv[1:], lambda path: check(path, names), __doc__))
