// Reader of zip archives: the embedded skin archive and downloaded packages.
//
// A ZipReader lists an archive's items and unpacks them into memory, into a
// file below its base folder or into an open file handle. The handle-level
// functions (ZipOpen, ZipGetItem, ZipSetBaseDir, ZipClose) record their
// result in g_zipLastError; the reader's own operations only return it.
// A reader is used by one thread at a time.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Kinds of source (ZipOpen) and of target (ZipReader::ExtractItem).
constexpr int kZipSourceHandle = 1;  // an open Win32 file handle
constexpr int kZipSourceFile = 2;    // a NUL-terminated wide file name
constexpr int kZipSourceMemory = 3;  // a memory block and its length

// Result codes; 0 is success.
constexpr uint32_t kZipOk = 0x00000000;
constexpr uint32_t kZipNoFile = 0x00000200;      // cannot open or create, or not a zip
constexpr uint32_t kZipWriteError = 0x00000400;  // WriteFile failed
constexpr uint32_t kZipNotFound = 0x00000500;    // no item of that name
constexpr uint32_t kZipMore = 0x00000600;        // memory block full; more data follows
constexpr uint32_t kZipCorrupt = 0x00000700;     // local header or CRC disagrees
constexpr uint32_t kZipReadError = 0x00000800;   // local extra field unreadable
constexpr uint32_t kZipPassword = 0x00001000;    // password check failed
constexpr uint32_t kZipBadArgs = 0x00010000;     // null handle, bad index or kind
constexpr uint32_t kZipUnsafeName = 0x00020000;  // target would leave the base folder
constexpr uint32_t kZipTooLong = 0x00040000;     // name or path beyond 259 characters
constexpr uint32_t kZipWrongKind = 0x00080000;   // ZipHandle not of kind 1
constexpr uint32_t kZipAlreadyOpen = 0x01000000;
constexpr uint32_t kZipNotSeekable = 0x02000000;
constexpr uint32_t kZipInflateError = 0x05000000;
constexpr uint32_t kZipNotInPlace = 0x06000000;  // compressed, encrypted or not in memory

// Characters of every path and name buffer, terminator included.
constexpr int kZipMaxPath = 260;

// Result of the last recording call on this thread.
extern thread_local uint32_t g_zipLastError;

// One item of an archive. For the summary entry (index -1 asked) index is
// the number of items and everything else is empty.
struct ZipEntry {
  int32_t index;
  wchar_t name[kZipMaxPath];  // cleaned of drives, leading separators, "x/../"
  uint32_t attr;              // FILE_ATTRIBUTE_ bits
  FILETIME atime;             // UTC
  FILETIME ctime;
  FILETIME mtime;
  uint32_t compSize;
  uint32_t uncSize;
};

struct ZipSource;
class ZipItemStream;

class ZipReader {
 public:
  ZipReader();
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // Opens an archive from a handle, a file name or a memory block (kept by
  // the caller while the reader is open). The base folder becomes the
  // current directory.
  uint32_t Open(const void* source, uint32_t length, int kind);
  void SetPassword(const char* password);
  // dir becomes the folder relative targets are unpacked below.
  uint32_t SetBaseDir(const wchar_t* dir);

  int GetCount() const { return mCount; }
  // index -1 gives the summary entry.
  uint32_t GetItem(int index, ZipEntry* entry);
  // Index of the item called utf8Name, comparing ASCII letters without
  // case; -1 when there is none.
  int LocateItem(const char* utf8Name);

  // kind 3: into the memory block target of length bytes; successive calls
  // with the same index continue the item (kZipMore until the last piece).
  // kind 2: into the file named target, below the base folder unless
  // absolute. kind 1: into the open handle target at its position.
  uint32_t ExtractItem(int index, void* target, uint32_t length, int kind);
  uint32_t ExtractToMemory(int index, void* buffer, uint32_t length);
  uint32_t ExtractToFile(int index, const wchar_t* target);
  uint32_t ExtractToHandle(int index, HANDLE file);
  // The bytes of a stored (not compressed, not encrypted) item of an archive
  // in memory, where they stand in that memory: no copy and no CRC check,
  // for an archive the program carries itself. kZipNotInPlace otherwise.
  uint32_t FindStoredItem(int index, const void** data, uint32_t* size);

  // Closes the item open for streaming into memory, if any.
  void CloseCurrentItem();

 private:
  bool PositionOn(int index);
  uint32_t OpenItemForReading(int index);
  uint32_t ExtractToFileOrHandle(int index, const void* target, int kind);
  uint32_t ComposeTargetPath(const wchar_t* target, std::wstring* path, std::wstring* root,
                             std::wstring* dir) const;

  void* mArchive = nullptr;  // the unzip layer's archive
  std::unique_ptr<ZipSource> mSource;
  int mCount = 0;
  int mPositioned = 0;     // item the unzip layer stands on
  std::unique_ptr<ZipItemStream> mItem;  // the item open for reading
  int mCurrentItem = -1;   // item open for streaming into memory
  ZipEntry mCachedEntry = {};
  int mCachedIndex = -1;
  std::unique_ptr<std::string> mPassword;
  std::vector<char> mBuffer;  // transfer buffer for file targets
  std::wstring mBaseDir;      // always ends in a separator
};

// kind 1 means the handle holds a reader; any other kind is refused.
struct ZipHandle {
  int32_t kind;
  std::unique_ptr<ZipReader> reader;
};

// Opens an archive; null on failure with the cause in g_zipLastError.
// password may be null. Close the result with ZipClose.
ZipHandle* ZipOpen(const void* source, uint32_t length, int kind, const char* password);
uint32_t ZipGetItem(ZipHandle* handle, int index, ZipEntry* entry);
uint32_t ZipSetBaseDir(ZipHandle* handle, const wchar_t* dir);
uint32_t ZipClose(ZipHandle* handle);

// Creates every missing folder of root + dir (root may be null). False when
// the combined path is too long for the path buffers.
bool ZipEnsureDirectory(const wchar_t* root, const wchar_t* dir);

// Closes a ZipHandle at scope end.
struct ZipHandleCloser {
  void operator()(ZipHandle* handle) const { ZipClose(handle); }
};
using ScopedZipHandle = std::unique_ptr<ZipHandle, ZipHandleCloser>;

// The embedded skin archive; set and cleared by the application shell.
extern ZipHandle* g_resourceZip;
