// Reading one item of an archive, decrypted and inflated.
//
// Plain items go through the unzip layer as they are. Items with the zip
// format's traditional encryption are read raw and decrypted here (the unzip
// layer is built without decryption), then inflated with zlib. Either way the
// CRC is compared once the whole item has been read.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <vector>

#include <minizip/unzip.h>

class ZipItemStream {
 public:
  ZipItemStream() = default;
  ~ZipItemStream();
  ZipItemStream(const ZipItemStream&) = delete;
  ZipItemStream& operator=(const ZipItemStream&) = delete;

  // Opens the item the archive stands on. password (may be null) is used
  // only when the item is encrypted. Returns a kZip code.
  uint32_t Open(unzFile archive, const char* password);
  bool IsOpen() const { return mArchive != nullptr; }

  // Up to length bytes of the item: the count, 0 at the end (or when the
  // data stops short of it), negative on a decompression error.
  int Read(void* buffer, uint32_t length);
  bool AtEnd() const;

  // Closes the item: kZipCorrupt when it was read to its end and its CRC
  // disagrees, else kZipOk.
  uint32_t Close();

 private:
  int ReadEncrypted(uint8_t* buffer, uint32_t length);
  int ReadDecrypted(uint8_t* buffer, uint32_t length);
  void UpdateKeys(uint8_t c);
  uint8_t DecryptByte(uint8_t c);

  unzFile mArchive = nullptr;
  bool mEncrypted = false;
  // Encrypted items only.
  uint32_t mKeys[3] = {};
  const z_crc_t* mCrcTable = nullptr;
  bool mDeflated = false;
  bool mInflating = false;  // mStream initialised
  bool mStreamEnd = false;
  z_stream mStream = {};
  std::vector<uint8_t> mInput;
  uint32_t mExpectedCrc = 0;
  uint32_t mCrc = 0;
  uint32_t mRemaining = 0;  // uncompressed bytes still to come
};
