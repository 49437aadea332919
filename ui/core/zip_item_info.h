// Pieces of turning an archive's stored item record into a ZipEntry and of
// deciding where an item may be unpacked.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

struct ZipEntry;

// The listed form of a stored name: repeatedly drops a drive prefix ("C:"),
// a leading "\" or "/", and everything up to and including the first
// "\..\"-style run, until none applies.
std::wstring CleanZipItemName(const std::wstring& name);

// True when target may be unpacked: not empty, no ".." segment, and no ":"
// (drive or stream) other than the drive of a target like "C:\dir\f".
bool IsSafeZipTarget(const std::wstring& target);
// True when target names a path of its own rather than one below the base
// folder: it starts with a separator or its second character is ":".
bool IsAbsoluteZipTarget(const std::wstring& target);

// FILE_ATTRIBUTE_ bits from the external attributes and the host system (the
// high byte of the version-made-by field).
uint32_t ZipAttributesFromHost(uint32_t externalAttributes, uint32_t versionMadeBy);

// UTC FILETIME of a DOS date-time (date in the high 16 bits) taken as local
// time; zero when the date is not a valid calendar date.
FILETIME ZipDosTimeToFileTime(uint32_t dosDateTime);

// Applies the first "UT" (extended timestamp) block of a local extra field to
// the entry's times. Every field is bounded by the block and by the extra
// field's length.
void ZipApplyExtendedTimes(const uint8_t* extra, size_t length, ZipEntry* entry);
