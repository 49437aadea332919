// What the unzip layer reads an archive through: an open file handle or a
// memory block. Archive offsets are relative to where the handle stood when
// the archive was opened, so an archive appended to another file reads too.
#pragma once

#include <windows.h>

#include <cstdint>

#include <minizip/unzip.h>

struct ZipSource {
  bool isHandle = false;
  bool canSeek = false;
  bool mustCloseHandle = false;  // opened from a file name by the reader
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool readError = false;
  uint32_t initialOffset = 0;
  // Memory sources.
  const uint8_t* memory = nullptr;
  uint32_t length = 0;
  uint32_t position = 0;

  ZipSource() = default;
  ZipSource(const ZipSource&) = delete;
  ZipSource& operator=(const ZipSource&) = delete;
  ~ZipSource();
};

// I/O hooks over a ZipSource: pass the source itself as the unzip layer's
// "path" argument.
zlib_filefunc_def ZipSourceFileFuncs();
