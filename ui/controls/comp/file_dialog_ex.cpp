#include "ui/controls/comp/file_dialog_ex.h"

#include <algorithm>

#include "base/thread_registry.h"

namespace roz_comp {

namespace {

// Copies text into a buffer of size characters, cut to leave room for two
// terminators (a filter list ends with an empty string).
void CopyIntoBuffer(const std::wstring& text, wchar_t* buffer, size_t size) {
  std::fill(buffer, buffer + size, L'\0');
  const size_t count = (std::min)(text.size(), size - 2);
  std::copy(text.begin(), text.begin() + count, buffer);
}

bool PathExists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The dialogs' library is loaded the first time a dialog opens, not with
// the program: it brings the common controls and the printing libraries,
// tens of milliseconds of every start. Never unloaded.
BOOL CallDialogLibrary(const char* name, LPOPENFILENAMEW record) {
  static const HMODULE library = ::LoadLibraryW(L"comdlg32.dll");
  const auto function = library ? reinterpret_cast<CFileDialogEx::DialogFunction>(
                                      reinterpret_cast<void*>(::GetProcAddress(library, name)))
                                : nullptr;
  return function ? function(record) : FALSE;
}

BOOL WINAPI ShowOpenDialog(LPOPENFILENAMEW record) {
  return CallDialogLibrary("GetOpenFileNameW", record);
}

BOOL WINAPI ShowSaveDialog(LPOPENFILENAMEW record) {
  return CallDialogLibrary("GetSaveFileNameW", record);
}

}  // namespace

CFileDialogEx::CFileDialogEx() : mOpenFunction(&ShowOpenDialog), mSaveFunction(&ShowSaveDialog) {
  mRecord.lStructSize = sizeof(OPENFILENAMEW);
  mRecord.lpstrDefExt = mDefaultExtension;
  mRecord.lpstrFilter = mFilter;
  mRecord.lpstrFile = mFile;
  mRecord.nMaxFile = static_cast<DWORD>(kFileSize);
}

CFileDialogEx::~CFileDialogEx() = default;

void CFileDialogEx::SetDefaultExtension(const std::wstring& extension) {
  CopyIntoBuffer(extension, mDefaultExtension, kDefaultExtensionSize);
}

void CFileDialogEx::SetFilter(const std::wstring& filter) {
  CopyIntoBuffer(filter, mFilter, kFilterSize);
}

void CFileDialogEx::SetFileName(const std::wstring& name) {
  CopyIntoBuffer(name, mFile, kFileSize);
}

void CFileDialogEx::SetDialogFunctions(DialogFunction open, DialogFunction save) {
  mOpenFunction = open;
  mSaveFunction = save;
}

void CFileDialogEx::Run() {
  if (mKind == kKindOpen) {
    const int ok = mOpenFunction ? mOpenFunction(&mRecord) : FALSE;
    if (mRecord.Flags & OFN_ALLOWMULTISELECT) {
      PostMultipleSelection(ok);
    } else {
      PostResult(ok, mFile);
    }
  } else if (mKind == kKindSave) {
    const int ok = mSaveFunction ? mSaveFunction(&mRecord) : FALSE;
    PostResult(ok, mFile);
  }
}

void CFileDialogEx::PostMultipleSelection(int ok) const {
  // Folder, then the names, each ended by a zero character, the list by an
  // empty string; one chosen file leaves its full path alone. A buffer the
  // dialog filled to its end is read no further than its end.
  const wchar_t* const end = mFile + kFileSize;
  const wchar_t* cursor = mFile;
  auto nextString = [&cursor, end]() {
    const wchar_t* start = cursor;
    while (cursor < end && *cursor) ++cursor;
    std::wstring text(start, cursor);
    if (cursor < end) ++cursor;  // past the terminator
    return text;
  };
  const std::wstring folder = nextString();
  if (cursor >= end || *cursor == L'\0') {
    PostResult(ok, folder);
    return;
  }
  while (cursor < end && *cursor) {
    const std::wstring path = folder + L"\\" + nextString();
    if (PathExists(path)) PostResult(ok, path);
  }
}

void CFileDialogEx::PostResult(int ok, const std::wstring& path) const {
  // A dialog ended from outside (WM_QUIT at shutdown) may report success
  // without a file: no path is never a chosen file.
  if (path.empty()) ok = FALSE;
  nbase::ThreadRegistry::PostTask(kThreadMain, [callback = mCallback, ok, path]() {
    if (callback) callback(ok, path);
  });
}

}  // namespace roz_comp
