// Reading the language file from disk or from a memory block.
#include "ui/core/lang_string_table.h"

#include <windows.h>

#include <cstdio>

namespace ui {

namespace {

struct FileCloser {
  FILE* file;
  ~FileCloser() {
    if (file) fclose(file);
  }
};

}  // namespace

bool LangStringTable::LoadFromFile(const std::wstring& path) {
  mTable.clear();
  mPending.clear();
  FILE* file = nullptr;
  if (_wfopen_s(&file, path.c_str(), L"r") != 0 || !file) return false;
  FileCloser closer{file};
  char buffer[4096];
  while (fgets(buffer, sizeof(buffer), file)) AddLine(buffer);
  ParseLines();
  return true;
}

bool LangStringTable::LoadFromMemory(HGLOBAL block) {
  if (!block) return true;
  SIZE_T size = GlobalSize(block);
  const char* data = static_cast<const char*>(GlobalLock(block));
  if (data) {
    LoadFromBytes(data, size);
    GlobalUnlock(block);
  }
  return true;
}

}  // namespace ui
