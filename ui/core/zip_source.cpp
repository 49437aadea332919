/*
 * Lets minizip read a zip archive from a Win32 handle or a memory block through a table of
 * callbacks. The open hook hands the source pointer back as the stream, so the later hooks cast
 * that stream to reach the shared position, handle and error flag. The source must therefore
 * outlive the unzip session using it.
 */
#include "ui/core/zip_source.h"

#include <cstring>

namespace {

voidpf ZCALLBACK OpenSource(voidpf, const char* path, int) {
  // The "path" is the source object itself.
  return const_cast<char*>(path);
}

uLong ZCALLBACK ReadSource(voidpf, voidpf stream, void* buffer, uLong size) {
  ZipSource* source = static_cast<ZipSource*>(stream);
  if (source->isHandle) {
    DWORD read = 0;
    if (!ReadFile(source->handle, buffer, size, &read, nullptr)) {
      // Returning 0 alone would look like end of data; this flag lets SourceError tell the two
      // apart, and no hook clears it.
      source->readError = true;
      return 0;
    }
    return read;
  }
  // A read past the end returns only what remains.
  const uint32_t remaining =
      source->position < source->length ? source->length - source->position : 0;
  // With length 100 and position 90, a request for 20 bytes copies 10.
  const uint32_t count = size < remaining ? static_cast<uint32_t>(size) : remaining;
  if (count > 0) memcpy(buffer, source->memory + source->position, count);
  source->position += count;
  return count;
}

uLong ZCALLBACK WriteSource(voidpf, voidpf, const void*, uLong) {
  return 0;  // archives are read only
}

long ZCALLBACK TellSource(voidpf, voidpf stream) {
  ZipSource* source = static_cast<ZipSource*>(stream);
  if (!source->isHandle) return static_cast<long>(source->position);
  if (!source->canSeek) return 0;
  const DWORD position = SetFilePointer(source->handle, 0, nullptr, FILE_CURRENT);
  if (position == INVALID_SET_FILE_POINTER) return -1;
  // A handle opened at 1000 and now at 1500 reports 500.
  return static_cast<long>(position - source->initialOffset);
}

long ZCALLBACK SeekSource(voidpf, voidpf stream, uLong offset, int origin) {
  ZipSource* source = static_cast<ZipSource*>(stream);
  if (!source->isHandle) {
    uint64_t target;
    switch (origin) {
      case ZLIB_FILEFUNC_SEEK_CUR: target = static_cast<uint64_t>(source->position) + offset; break;
      case ZLIB_FILEFUNC_SEEK_END: target = static_cast<uint64_t>(source->length) + offset; break;
      case ZLIB_FILEFUNC_SEEK_SET: target = offset; break;
      default: return -1;
    }
    // The 64-bit sum cannot wrap before this check. Landing exactly on length is allowed, and the
    // next read then returns 0.
    if (target > source->length) return -1;
    source->position = static_cast<uint32_t>(target);
    return 0;
  }
  if (!source->canSeek) return -1;
  DWORD method;
  LONG distance = static_cast<LONG>(offset);
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_CUR: method = FILE_CURRENT; break;
    case ZLIB_FILEFUNC_SEEK_END: method = FILE_END; break;
    case ZLIB_FILEFUNC_SEEK_SET:
      method = FILE_BEGIN;
      // Only absolute seeks need the archive's start added; the other origins are already relative
      // to the handle.
      distance = static_cast<LONG>(offset + source->initialOffset);
      break;
    default: return -1;
  }
  return SetFilePointer(source->handle, distance, nullptr, method) == INVALID_SET_FILE_POINTER
             ? -1
             : 0;
}

int ZCALLBACK CloseSource(voidpf, voidpf) {
  return 0;  // the reader owns the source and closes its handle
}

int ZCALLBACK SourceError(voidpf, voidpf stream) {
  return static_cast<ZipSource*>(stream)->readError ? 1 : 0;
}

}  // namespace

// Closing waits until here because CloseSource leaves the handle open; without mustCloseHandle it
// stays open for its owner.
ZipSource::~ZipSource() {
  if (mustCloseHandle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
}

zlib_filefunc_def ZipSourceFileFuncs() {
  zlib_filefunc_def funcs = {};
  funcs.zopen_file = OpenSource;
  funcs.zread_file = ReadSource;
  funcs.zwrite_file = WriteSource;
  funcs.ztell_file = TellSource;
  funcs.zseek_file = SeekSource;
  funcs.zclose_file = CloseSource;
  funcs.zerror_file = SourceError;
  // No hook reads opaque, since all state travels in the stream.
  funcs.opaque = nullptr;
  return funcs;
}
