/*
 * Opens zip archives through the unzip layer, lists their items and unpacks them to memory, files
 * or handles. The layer stands on one item at a time, which mPositioned mirrors, and PositionOn
 * moves it before an item is used. All reading goes through the single mItem stream, so listing,
 * locating or unpacking elsewhere first closes an item being streamed to memory. Open must succeed
 * before any item call. The Zip functions at the end wrap a reader in a ZipHandle, check the
 * handle and record the result for the thread.
 */
#include "ui/core/zip_reader.h"

#include <cstring>

#include "base/log.h"
#include "ui/core/zip_item_info.h"
#include "ui/core/zip_item_stream.h"
#include "ui/core/zip_source.h"

// One value per thread, so a failure on one thread does not overwrite the result another is about
// to read.
thread_local uint32_t g_zipLastError = kZipOk;
ZipHandle* g_resourceZip = nullptr;

namespace {

constexpr size_t kTransferBufferSize = 16384;

// The header keeps the archive as void* so that its users need not include the unzip layer.
unzFile AsArchive(void* archive) {
  return static_cast<unzFile>(archive);
}

// Closes a Win32 file handle at scope end unless released.
class ScopedFileHandle {
 public:
  explicit ScopedFileHandle(HANDLE handle) : mHandle(handle) {}
  ~ScopedFileHandle() {
    if (mHandle != INVALID_HANDLE_VALUE) CloseHandle(mHandle);
  }
  ScopedFileHandle(const ScopedFileHandle&) = delete;
  ScopedFileHandle& operator=(const ScopedFileHandle&) = delete;
  HANDLE Get() const { return mHandle; }
  // Closes the handle held so far, so Reset(INVALID_HANDLE_VALUE) serves to close a file before
  // the scope ends.
  void Reset(HANDLE handle) {
    if (mHandle != INVALID_HANDLE_VALUE) CloseHandle(mHandle);
    mHandle = handle;
  }

 private:
  HANDLE mHandle;
};

std::wstring WithTrailingSeparator(std::wstring dir) {
  // "C:\skins" becomes "C:\skins\" and "C:/skins/" stays as it is; an empty folder becomes "\".
  if (dir.empty() || (dir.back() != L'\\' && dir.back() != L'/')) dir += L'\\';
  return dir;
}

}  // namespace

// ---------------------------------------------------------------- ZipReader

ZipReader::ZipReader() : mItem(std::make_unique<ZipItemStream>()) {}

ZipReader::~ZipReader() {
  // The item goes before the archive it reads from, and the archive before mSource, which is
  // destroyed only after this body.
  CloseCurrentItem();
  if (mArchive) unzClose(AsArchive(mArchive));
}

uint32_t ZipReader::Open(const void* source, uint32_t length, int kind) {
  // A reader opens one archive in its life; this is also why the cached entry never has to be
  // dropped.
  if (mArchive || mCurrentItem != -1) return kZipAlreadyOpen;

  wchar_t current[kZipMaxPath] = {};
  const DWORD currentLength = GetCurrentDirectoryW(kZipMaxPath, current);
  // When the buffer is too small the call returns the size it needs, which is not below
  // kZipMaxPath; the base then becomes "\".
  mBaseDir = WithTrailingSeparator(currentLength < kZipMaxPath ? current : L"");

  auto zipSource = std::make_unique<ZipSource>();
  switch (kind) {
    case kZipSourceHandle: {
      HANDLE handle = const_cast<HANDLE>(source);
      // Moving by 0 from the current position only asks where the handle stands, and fails on
      // handles that cannot seek. The caller keeps ownership of this handle.
      const DWORD position = SetFilePointer(handle, 0, nullptr, FILE_CURRENT);
      if (position == INVALID_SET_FILE_POINTER) return kZipNotSeekable;
      zipSource->isHandle = true;
      zipSource->handle = handle;
      zipSource->canSeek = true;
      zipSource->initialOffset = position;
      break;
    }
    case kZipSourceFile: {
      if (!source) return kZipNoFile;
      HANDLE handle = CreateFileW(static_cast<const wchar_t*>(source), GENERIC_READ,
                                  FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle == INVALID_HANDLE_VALUE) return kZipNoFile;
      zipSource->isHandle = true;
      // This handle was opened here, so the source has to close it; the caller never sees it.
      zipSource->mustCloseHandle = true;
      zipSource->handle = handle;
      const DWORD position = SetFilePointer(handle, 0, nullptr, FILE_CURRENT);
      zipSource->canSeek = position != INVALID_SET_FILE_POINTER;
      zipSource->initialOffset = zipSource->canSeek ? position : 0;
      break;
    }
    case kZipSourceMemory:
      if (!source && length > 0) return kZipBadArgs;
      zipSource->memory = static_cast<const uint8_t*>(source);
      zipSource->length = length;
      zipSource->canSeek = true;
      break;
    default:
      return kZipBadArgs;
  }

  zlib_filefunc_def funcs = ZipSourceFileFuncs();
  // The layer passes its path argument on to the open callback without reading it, so the source
  // pointer travels in place of a file name.
  unzFile archive = unzOpen2(reinterpret_cast<const char*>(zipSource.get()), &funcs);
  if (!archive) return kZipNoFile;  // the source (and a handle it opened) goes too
  unz_global_info info = {};
  // Indexes and counts are int throughout, so a larger entry count is refused rather than turned
  // negative.
  if (unzGetGlobalInfo(archive, &info) != UNZ_OK || info.number_entry > 0x7FFFFFFF) {
    unzClose(archive);
    return kZipNoFile;
  }
  mArchive = archive;
  mSource = std::move(zipSource);
  mCount = static_cast<int>(info.number_entry);
  // A freshly opened archive already stands on its first item.
  mPositioned = 0;
  return kZipOk;
}

// Keeps a copy, so the caller's string may go away. It applies from the next item opened; null
// removes the password.
void ZipReader::SetPassword(const char* password) {
  if (password) {
    mPassword = std::make_unique<std::string>(password);
  } else {
    mPassword.reset();
  }
}

uint32_t ZipReader::SetBaseDir(const wchar_t* dir) {
  std::wstring base = WithTrailingSeparator(dir ? dir : L"");
  // The limit includes the added separator: 258 characters without one still fit, 259 do not. On
  // failure the old base folder stays.
  if (base.size() >= static_cast<size_t>(kZipMaxPath)) return kZipTooLong;
  mBaseDir = base;
  return kZipOk;
}

void ZipReader::CloseCurrentItem() {
  if (mCurrentItem == -1) return;
  // The CRC result is dropped on purpose: whoever abandons a streamed item is not told about it.
  mItem->Close();
  mCurrentItem = -1;
}

bool ZipReader::PositionOn(int index) {
  unzFile archive = AsArchive(mArchive);
  // The layer can only step forward or return to the first item. Going from 5 to 3 restarts and
  // takes three steps, while reading in rising order takes one step per item. Callers must check
  // the index range.
  if (index < mPositioned) {
    if (unzGoToFirstFile(archive) != UNZ_OK) return false;
    mPositioned = 0;
  }
  while (mPositioned < index) {
    if (unzGoToNextFile(archive) != UNZ_OK) return false;
    ++mPositioned;
  }
  return true;
}

int ZipReader::LocateItem(const char* utf8Name) {
  if (!mArchive || !utf8Name) return -1;
  CloseCurrentItem();
  unzFile archive = AsArchive(mArchive);
  // 2: the unzip layer compares ASCII letters without case.
  if (unzLocateFile(archive, utf8Name, 2) != UNZ_OK) {
    // The failed search leaves the layer on no item: start again at the first.
    if (unzGoToFirstFile(archive) == UNZ_OK) mPositioned = 0;
    return -1;
  }
  unz_file_pos position = {};
  if (unzGetFilePos(archive, &position) != UNZ_OK) return -1;
  // Recording the index found keeps mPositioned true, so a following GetItem or extraction of it
  // needs no walk.
  mPositioned = static_cast<int>(position.num_of_file);
  return mPositioned;
}

uint32_t ZipReader::GetItem(int index, ZipEntry* entry) {
  if (!mArchive || !entry || index < -1 || index >= mCount) return kZipBadArgs;
  CloseCurrentItem();
  // The second test matters because mCachedIndex starts at -1 and would otherwise match a summary
  // request while the cache is still empty.
  if (index == mCachedIndex && index != -1) {
    *entry = mCachedEntry;
    return kZipOk;
  }
  if (index == -1) {
    *entry = ZipEntry{};
    entry->index = mCount;
    return kZipOk;
  }

  unzFile archive = AsArchive(mArchive);
  if (!PositionOn(index)) return kZipCorrupt;
  char rawName[kZipMaxPath] = {};
  unz_file_info info = {};
  if (unzGetCurrentFileInfo(archive, &info, rawName, sizeof(rawName), nullptr, 0, nullptr, 0) !=
      UNZ_OK) {
    return kZipCorrupt;
  }
  // The limit is in bytes of UTF-8, not characters: 259 pass, 260 are refused instead of being cut
  // off.
  if (info.size_filename >= sizeof(rawName)) {
    LogPrintf("zip: item %d refused, its name has %lu bytes\n", index, info.size_filename);
    return kZipTooLong;
  }

  // The local header must agree with the central directory; raw, so that no
  // decompressor or password is involved.
  int method = 0;
  int level = 0;
  const int opened = unzOpenCurrentFile3(archive, &method, &level, 1, nullptr);
  if (opened != UNZ_OK) return opened == UNZ_BADZIPFILE ? kZipCorrupt : kZipReadError;
  // Asked first with no buffer, the call returns the size of the extra field. It works only while
  // the item is open.
  const int extraLength = unzGetLocalExtrafield(archive, nullptr, 0);
  std::vector<uint8_t> extra(extraLength > 0 ? extraLength : 0);
  const int extraRead =
      extra.empty() ? 0 : unzGetLocalExtrafield(archive, extra.data(), static_cast<unsigned>(extra.size()));
  // Closed before the results are judged, so the error return below leaves no item open.
  unzCloseCurrentFile(archive);
  if (extraLength < 0 || extraRead < 0 || static_cast<size_t>(extraRead) != extra.size()) {
    return kZipReadError;
  }

  ZipEntry result = {};
  result.index = index;
  wchar_t wideName[kZipMaxPath] = {};
  // The conversion fails on a length of 0, so an empty name skips it. It writes no terminator for
  // an explicit length; the zeroed array supplies it. 259 bytes of UTF-8 give at most 259 wide
  // characters, so the name fits.
  if (info.size_filename > 0) {
    MultiByteToWideChar(CP_UTF8, 0, rawName, static_cast<int>(info.size_filename), wideName,
                        kZipMaxPath - 1);
  }
  // Cleaning affects just the listed name. Extraction takes its target from the caller, and
  // ComposeTargetPath checks that separately.
  const std::wstring cleaned = CleanZipItemName(wideName);
  wcsncpy(result.name, cleaned.c_str(), kZipMaxPath - 1);
  result.attr = ZipAttributesFromHost(info.external_fa, info.version);
  result.compSize = info.compressed_size;
  result.uncSize = info.uncompressed_size;
  // The DOS time goes in first as a fallback, because an extended block may be missing or hold
  // only some of the three times.
  result.mtime = result.ctime = result.atime = ZipDosTimeToFileTime(info.dosDate);
  ZipApplyExtendedTimes(extra.data(), extra.size(), &result);

  *entry = result;
  // Cached only after full success, so an item that failed is read again on the next request.
  mCachedEntry = result;
  mCachedIndex = index;
  return kZipOk;
}

uint32_t ZipReader::OpenItemForReading(int index) {
  // Does not set mCurrentItem: the memory path does that itself, and the file path closes the item
  // before it returns.
  if (!PositionOn(index)) return kZipCorrupt;
  return mItem->Open(AsArchive(mArchive), mPassword ? mPassword->c_str() : nullptr);
}

uint32_t ZipReader::ExtractItem(int index, void* target, uint32_t length, int kind) {
  // length matters only for memory; the other kinds write the whole item.
  switch (kind) {
    case kZipSourceMemory: return ExtractToMemory(index, target, length);
    case kZipSourceFile: return ExtractToFile(index, static_cast<const wchar_t*>(target));
    case kZipSourceHandle: return ExtractToHandle(index, static_cast<HANDLE>(target));
    default: return kZipBadArgs;
  }
}

uint32_t ZipReader::ExtractToMemory(int index, void* buffer, uint32_t length) {
  if (!mArchive || index < 0) return kZipBadArgs;
  // The same index continues where the last call stopped. A call in between that closes the item,
  // such as GetItem, makes the next one start again from the first byte.
  if (index != mCurrentItem) {
    CloseCurrentItem();
    if (index >= mCount) return kZipBadArgs;
    const uint32_t opened = OpenItemForReading(index);
    if (opened != kZipOk) return opened;
    mCurrentItem = index;
  }
  // length must be above 0, since a count of 0 before the end is taken for cut-off data. A plain
  // item of 40000 bytes read in blocks of 16384 returns kZipMore twice, then kZipOk with 7232
  // bytes. The count itself is not returned, so callers work it out from uncSize.
  const int count = mItem->Read(buffer, length);
  const bool atEnd = mItem->AtEnd();
  if (count <= 0 || atEnd) {
    // Closing after the whole item has been read compares its CRC.
    const uint32_t closed = mItem->Close();
    // Cleared once the item is finished or has failed, so another call with this index starts it
    // over.
    mCurrentItem = -1;
    if (atEnd && closed == kZipCorrupt) {
      LogPrintf("zip: item %d fails its CRC check\n", index);
      return kZipCorrupt;
    }
  }
  if (atEnd) return kZipOk;
  if (count > 0) return kZipMore;
  return kZipInflateError;
}

uint32_t ZipReader::FindStoredItem(int index, const void** data, uint32_t* size) {
  if (!mArchive || !data || !size || index < 0 || index >= mCount) return kZipBadArgs;
  *data = nullptr;
  *size = 0;
  // Only a memory source has bytes to point at; a file or handle is turned away before the layer
  // is moved.
  if (!mSource || mSource->isHandle || !mSource->memory) return kZipNotInPlace;
  CloseCurrentItem();
  unzFile archive = AsArchive(mArchive);
  if (!PositionOn(index)) return kZipCorrupt;
  unz_file_info info = {};
  if (unzGetCurrentFileInfo(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    return kZipCorrupt;
  }
  if (info.compression_method != 0 || (info.flag & 1) != 0 ||
      info.compressed_size != info.uncompressed_size) {
    return kZipNotInPlace;
  }
  // Opened raw only to have the layer read the local header: where the data
  // starts depends on that header's own name and extra field lengths.
  int method = 0;
  int level = 0;
  if (unzOpenCurrentFile3(archive, &method, &level, 1, nullptr) != UNZ_OK) return kZipCorrupt;
  // Asked while the item is open and before anything is read, so the position is that of the first
  // data byte.
  const ZPOS64_T start = unzGetCurrentFileZStreamPos64(archive);
  unzCloseCurrentFile(archive);
  // start is checked first so that the subtraction cannot wrap. With a block of 1000 bytes and
  // start 900, a size of 100 fits and 101 is refused. The result points into the caller's block
  // and must not outlive it.
  if (start == 0 || start > mSource->length || info.uncompressed_size > mSource->length - start) {
    return kZipCorrupt;
  }
  *data = mSource->memory + start;
  *size = static_cast<uint32_t>(info.uncompressed_size);
  return kZipOk;
}

uint32_t ZipReader::ExtractToHandle(int index, HANDLE file) {
  return ExtractToFileOrHandle(index, file, kZipSourceHandle);
}

uint32_t ZipReader::ExtractToFile(int index, const wchar_t* target) {
  return ExtractToFileOrHandle(index, target, kZipSourceFile);
}

uint32_t ZipReader::ComposeTargetPath(const wchar_t* target, std::wstring* path,
                                      std::wstring* root, std::wstring* dir) const {
  const std::wstring name = target ? target : L"";
  // Checked before the outputs are set or a folder is made, so a refused target leaves no trace on
  // disk. Null counts as empty and is refused too.
  if (!IsSafeZipTarget(name)) {
    LogPrintfW(L"zip: refused to unpack to \"%s\"\n", name.c_str());
    return kZipUnsafeName;
  }
  // With base "C:\skins\", the target "img\a.png" gives dir "img\" and path "C:\skins\img\a.png".
  // For "D:\x\a.png" root stays empty, which tells the caller that dir stands alone.
  const size_t split = name.find_last_of(L"\\/");
  *dir = split == std::wstring::npos ? std::wstring() : name.substr(0, split + 1);
  const std::wstring file = split == std::wstring::npos ? name : name.substr(split + 1);
  *root = IsAbsoluteZipTarget(*dir) || (dir->empty() && IsAbsoluteZipTarget(name))
              ? std::wstring()
              : mBaseDir;
  *path = *root + *dir + file;
  if (path->size() >= static_cast<size_t>(kZipMaxPath)) {
    LogPrintfW(L"zip: refused to unpack to \"%s\": path too long\n", name.c_str());
    return kZipTooLong;
  }
  return kZipOk;
}

uint32_t ZipReader::ExtractToFileOrHandle(int index, const void* target, int kind) {
  // Reading below uses the same mItem, so an item being streamed to memory has to end here.
  CloseCurrentItem();
  if (!mArchive || index < 0 || index >= mCount) return kZipBadArgs;
  ZipEntry entry = {};
  const uint32_t got = GetItem(index, &entry);
  if (got != kZipOk) return got;

  std::wstring path;
  std::wstring root;
  std::wstring dir;
  // The path is settled before the item type is looked at, so a folder's target passes the same
  // check as a file's.
  if (kind == kZipSourceFile) {
    const uint32_t composed =
        ComposeTargetPath(static_cast<const wchar_t*>(target), &path, &root, &dir);
    if (composed != kZipOk) return composed;
  }

  // A folder has no data: a file target gets the folder created, and a handle target gets nothing
  // written. Both count as success.
  if (entry.attr & FILE_ATTRIBUTE_DIRECTORY) {
    if (kind == kZipSourceFile) {
      const wchar_t* name = static_cast<const wchar_t*>(target);
      ZipEnsureDirectory(IsAbsoluteZipTarget(name) ? nullptr : mBaseDir.c_str(), name);
    }
    return kZipOk;
  }

  // Stays empty for a handle target, so the caller's handle is never closed here.
  ScopedFileHandle created(INVALID_HANDLE_VALUE);
  HANDLE file = static_cast<HANDLE>(const_cast<void*>(target));
  if (kind == kZipSourceFile) {
    // The folders must be there first, because CreateFileW does not create them.
    ZipEnsureDirectory(root.empty() ? nullptr : root.c_str(), dir.c_str());
    created.Reset(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, entry.attr,
                              nullptr));
    if (created.Get() == INVALID_HANDLE_VALUE) return kZipNoFile;
    file = created.Get();
  }

  uint32_t result = OpenItemForReading(index);
  if (result == kZipOk) {
    // Allocated on first use and kept for later items.
    if (mBuffer.empty()) mBuffer.resize(kTransferBufferSize);
    for (;;) {
      const int count = mItem->Read(mBuffer.data(), static_cast<uint32_t>(mBuffer.size()));
      if (count < 0) {
        result = kZipInflateError;
        break;
      }
      if (count > 0) {
        DWORD written = 0;
        // A short write, as on a full disk, counts as a failure even when the call itself
        // succeeds.
        if (!WriteFile(file, mBuffer.data(), static_cast<DWORD>(count), &written, nullptr) ||
            written != static_cast<DWORD>(count)) {
          result = kZipWriteError;
          break;
        }
      }
      // Tested before the zero count, because an empty item, or a deflated one whose end mark
      // comes last, reaches its end on a read of 0 bytes.
      if (mItem->AtEnd()) {
        // Set after the last write, which would otherwise change the modification time again.
        SetFileTime(file, &entry.ctime, &entry.atime, &entry.mtime);
        break;
      }
      if (count == 0) {
        result = kZipInflateError;
        break;
      }
    }
    // Closing after the whole item compares its CRC.
    const uint32_t closed = mItem->Close();
    // An earlier read or write error is kept; the CRC decides only when everything went well.
    if (result == kZipOk && closed == kZipCorrupt) {
      LogPrintf("zip: item %d fails its CRC check\n", index);
      result = kZipCorrupt;
    }
  }

  if (kind == kZipSourceFile) {
    // The file was opened without sharing, so it must be closed before DeleteFileW can act on it.
    // For a handle target, whatever was written stays.
    created.Reset(INVALID_HANDLE_VALUE);
    // A partly written or corrupt file is not left behind.
    if (result != kZipOk) DeleteFileW(path.c_str());
  }
  return result;
}

// ------------------------------------------------------ handle-level functions

ZipHandle* ZipOpen(const void* source, uint32_t length, int kind, const char* password) {
  auto reader = std::make_unique<ZipReader>();
  // Opening and listing do not use the password; it is read when an item is opened, so a wrong one
  // does not show here.
  reader->SetPassword(password);
  const uint32_t result = reader->Open(source, length, kind);
  g_zipLastError = result;
  if (result != kZipOk) return nullptr;
  // Owned by the caller until ZipClose.
  return new ZipHandle{1, std::move(reader)};
}

uint32_t ZipGetItem(ZipHandle* handle, int index, ZipEntry* entry) {
  // Blanked before any check, so a caller who ignores the result finds an empty name instead of
  // old data. The remaining fields are left alone on failure.
  if (entry) {
    entry->index = 0;
    entry->name[0] = 0;
    entry->name[1] = 0;
    entry->uncSize = 0;
  }
  uint32_t result;
  if (!handle) {
    result = kZipBadArgs;
  } else if (handle->kind != 1 || !handle->reader) {
    result = kZipWrongKind;
  } else {
    result = handle->reader->GetItem(index, entry);
  }
  // Success is recorded too and replaces an earlier error, so the value must be read before the
  // next recording call.
  g_zipLastError = result;
  return result;
}

uint32_t ZipSetBaseDir(ZipHandle* handle, const wchar_t* dir) {
  uint32_t result;
  if (!handle) {
    result = kZipBadArgs;
  } else if (handle->kind != 1 || !handle->reader) {
    result = kZipWrongKind;
  } else {
    // A null dir reaches the reader as an empty folder and becomes "\".
    result = handle->reader->SetBaseDir(dir);
  }
  g_zipLastError = result;
  return result;
}

uint32_t ZipClose(ZipHandle* handle) {
  uint32_t result = kZipOk;
  if (!handle) {
    // A null handle is an error here, but ScopedZipHandle never passes one, as unique_ptr skips
    // its deleter for null.
    result = kZipBadArgs;
  } else if (handle->kind != 1) {
    // A handle of another kind is left undeleted and still belongs to the caller.
    result = kZipWrongKind;
  } else {
    delete handle;  // the reader closes its item, archive and source
  }
  g_zipLastError = result;
  return result;
}

bool ZipEnsureDirectory(const wchar_t* root, const wchar_t* dir) {
  const std::wstring base = root ? root : L"";
  const std::wstring folders = dir ? dir : L"";
  // Checked before anything is created, so a path that is too long leaves no half-made tree.
  if (base.size() + folders.size() >= static_cast<size_t>(kZipMaxPath)) return false;
  if (!base.empty() && GetFileAttributesW(base.c_str()) == INVALID_FILE_ATTRIBUTES) {
    // Makes a single level: parents missing above root are not created.
    CreateDirectoryW(base.c_str(), nullptr);
  }
  // Every prefix ending before a separator, then the whole: a/b/ creates
  // root\a, root\a/b; failures are left to the file creation that follows.
  for (size_t i = 1; i <= folders.size(); ++i) {
    if (i < folders.size() && folders[i] != L'\\' && folders[i] != L'/') continue;
    const std::wstring folder = base + folders.substr(0, i);
    if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
      CreateDirectoryW(folder.c_str(), nullptr);
    }
  }
  // True means that the path fitted, not that the folders exist.
  return true;
}
