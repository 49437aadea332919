// Reading items of the embedded skin archive (g_resourceZip) by skin path.
// UI thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace ui {

// The archive item name of a skin path: "\" becomes "/", empty and "."
// segments go, and ".." folds the segment before it. A path that climbs
// above the archive's root gives "".
std::wstring NormalizeZipPath(const std::wstring& path);

// The whole item of g_resourceZip named by path (ASCII case ignored) in a
// GMEM_MOVEABLE block of exactly its size, not NUL-terminated; the caller
// frees it with GlobalFree. Null when there is no archive, no such item, the
// item is empty or unpacking fails; the cause is left in g_zipLastError.
HGLOBAL ReadZipData(const std::wstring& path);

// The bytes of the stored (uncompressed) item of g_resourceZip named by
// path, where they stand in the archive's memory, valid while it is open; no
// copy and no CRC check. False, with the cause in g_zipLastError, when there
// is no such item or it is compressed: ReadZipData then reads it.
bool FindStoredZipData(const std::wstring& path, const void** data, uint32_t* size);

}  // namespace ui
