#include "ui/core/resource_zip.h"

#include "base/log.h"
#include "base/string_util.h"
#include "ui/core/zip_reader.h"

namespace ui {

std::wstring NormalizeZipPath(const std::wstring& path) {
  std::wstring name = path;
  nbase::ReplaceAll(L"\\", L"/", name);
  nbase::ReplaceAll(L"//", L"/", name);
  size_t i = 0;
  while (i < name.size()) {
    const bool segmentStart = i == 0 || name[i - 1] == L'/';
    if (!segmentStart) {
      ++i;
      continue;
    }
    if (name[i] == L'/') {
      name.erase(i, 1);
    } else if (name.compare(i, 2, L"./") == 0) {
      name.erase(i, 2);
    } else if (name.compare(i, 3, L"../") == 0) {
      // Nothing before it to fold: the path leaves the archive's root.
      if (i == 0) return std::wstring();
      name.erase(i, 2);
      // The previous segment together with the slash before it.
      size_t j = 0;
      for (size_t k = i - 1; k-- > 0;) {
        if (name[k] == L'/') {
          j = k;
          break;
        }
      }
      name.erase(j, i - j);
      i = j;
    } else {
      ++i;
    }
  }
  return name;
}

namespace {

// The index of the item of g_resourceZip named by path, and its reader;
// -1 with the cause in g_zipLastError.
int LocateResourceItem(const std::wstring& path, ZipReader** reader) {
  const std::wstring name = NormalizeZipPath(path);
  if (!g_resourceZip || name.empty()) return -1;
  if (g_resourceZip->kind != 1 || !g_resourceZip->reader) {
    g_zipLastError = kZipWrongKind;
    return -1;
  }
  *reader = g_resourceZip->reader.get();
  const std::string utf8Name = nbase::WideToUtf8(name);
  // Item names are held in 256 bytes by the lookup.
  const int index = utf8Name.size() < 256 ? (*reader)->LocateItem(utf8Name.c_str()) : -1;
  if (index < 0) g_zipLastError = kZipNotFound;
  return index;
}

}  // namespace

bool FindStoredZipData(const std::wstring& path, const void** data, uint32_t* size) {
  ZipReader* reader = nullptr;
  const int index = LocateResourceItem(path, &reader);
  if (index < 0) return false;
  g_zipLastError = reader->FindStoredItem(index, data, size);
  return g_zipLastError == kZipOk;
}

HGLOBAL ReadZipData(const std::wstring& path) {
  ZipReader* reader = nullptr;
  const int index = LocateResourceItem(path, &reader);
  if (index < 0) return nullptr;
  reader->CloseCurrentItem();
  ZipEntry entry = {};
  g_zipLastError = reader->GetItem(index, &entry);
  if (g_zipLastError != kZipOk) return nullptr;

  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, entry.uncSize);
  if (!block) return nullptr;
  void* bytes = GlobalLock(block);
  if (!bytes) {  // an empty item
    GlobalFree(block);
    return nullptr;
  }
  g_zipLastError = reader->ExtractToMemory(index, bytes, entry.uncSize);
  GlobalUnlock(block);
  if (g_zipLastError != kZipOk) {
    LogPrintfW(L"skin: cannot read \"%s\" (0x%X)\n", NormalizeZipPath(path).c_str(),
               g_zipLastError);
    GlobalFree(block);
    return nullptr;
  }
  return block;
}

}  // namespace ui
