/*
 * Reads one archive item as plain bytes, whether or not it is encrypted. Open picks the path: a
 * plain item is left to the unzip layer, while an encrypted one is opened raw, its keys are set up
 * and its header is checked. Read then pulls encrypted data through ReadDecrypted and, when
 * deflated, through zlib, adding the output to a running CRC. The three keys change with every
 * byte, so the data must pass through once and in order. Close judges the CRC and resets the state
 * for the next Open.
 */
#include "ui/core/zip_item_stream.h"

#include <algorithm>

#include "ui/core/zip_reader.h"

namespace {

constexpr uLong kEncryptedFlag = 0x0001;
constexpr uLong kDataDescriptorFlag = 0x0008;
constexpr int kMethodStored = 0;
constexpr int kMethodDeflated = 8;
constexpr size_t kEncryptionHeaderSize = 12;
constexpr size_t kInputChunk = 16384;

}  // namespace

ZipItemStream::~ZipItemStream() {
  Close();
}

uint32_t ZipItemStream::Open(unzFile archive, const char* password) {
  // The stream holds one item at a time; closing also puts the CRC and the end flag back to their
  // starting values.
  Close();
  unz_file_info info = {};
  if (unzGetCurrentFileInfo(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    return kZipCorrupt;
  }
  mEncrypted = (info.flag & kEncryptedFlag) != 0;
  if (!mEncrypted) {
    const int opened = unzOpenCurrentFile(archive);
    if (opened != UNZ_OK) return opened == UNZ_BADZIPFILE ? kZipCorrupt : kZipReadError;
    mArchive = archive;
    return kZipOk;
  }

  if (!password) return kZipPassword;
  if (info.compression_method != kMethodStored && info.compression_method != kMethodDeflated) {
    return kZipInflateError;
  }
  int method = 0;
  int level = 0;
  const int opened = unzOpenCurrentFile3(archive, &method, &level, 1, nullptr);
  if (opened != UNZ_OK) return opened == UNZ_BADZIPFILE ? kZipCorrupt : kZipReadError;
  // Set before the header is read, because Close does nothing without mArchive and the failures
  // below rely on it to close the item.
  mArchive = archive;

  // The keys come from the password; the decrypted 12-byte header ends in a
  // check byte: the high byte of the CRC, or of the DOS time when CRC and
  // sizes follow the data.
  mCrcTable = get_crc_table();
  mKeys[0] = 0x12345678u;
  mKeys[1] = 0x23456789u;
  mKeys[2] = 0x34567890u;
  for (const char* p = password; *p; ++p) UpdateKeys(static_cast<uint8_t>(*p));
  uint8_t header[kEncryptionHeaderSize] = {};
  if (unzReadCurrentFile(archive, header, sizeof(header)) != static_cast<int>(sizeof(header))) {
    Close();
    return kZipCorrupt;
  }
  uint8_t check = 0;
  for (uint8_t byte : header) check = DecryptByte(byte);
  const uint8_t expected = (info.flag & kDataDescriptorFlag)
                               ? static_cast<uint8_t>((info.dosDate >> 8) & 0xFF)
                               : static_cast<uint8_t>(info.crc >> 24);
  // One byte is a weak filter: about one wrong password in 256 passes here and shows up later as
  // an inflate error or a CRC mismatch.
  if (check != expected) {
    Close();
    return kZipPassword;
  }

  mDeflated = info.compression_method == kMethodDeflated;
  mExpectedCrc = static_cast<uint32_t>(info.crc);
  mRemaining = static_cast<uint32_t>(info.uncompressed_size);
  if (mDeflated) {
    mStream = z_stream{};
    // Negative window bits select raw deflate data, since zip items carry no zlib header or
    // trailer.
    if (inflateInit2(&mStream, -MAX_WBITS) != Z_OK) {
      Close();
      return kZipInflateError;
    }
    mInflating = true;
    mInput.resize(kInputChunk);
  }
  return kZipOk;
}

int ZipItemStream::Read(void* buffer, uint32_t length) {
  if (!mArchive) return -1;
  if (!mEncrypted) return unzReadCurrentFile(mArchive, buffer, length);
  return ReadEncrypted(static_cast<uint8_t*>(buffer), length);
}

bool ZipItemStream::AtEnd() const {
  if (!mArchive) return false;
  if (!mEncrypted) return unzeof(mArchive) != 0;
  // Deflated data ends where zlib says so, not at the declared size; stored data has no end mark,
  // so its size decides.
  return mDeflated ? mStreamEnd : mRemaining == 0;
}

uint32_t ZipItemStream::Close() {
  if (!mArchive) return kZipOk;
  uint32_t result = kZipOk;
  if (!mEncrypted) {
    if (unzCloseCurrentFile(mArchive) == UNZ_CRCERROR) result = kZipCorrupt;
  } else {
    // Needs mArchive and the flags that are reset below, so it comes first. An item abandoned
    // halfway is not judged, as its CRC is incomplete.
    if (AtEnd() && mCrc != mExpectedCrc) result = kZipCorrupt;
    unzCloseCurrentFile(mArchive);
  }
  if (mInflating) inflateEnd(&mStream);
  mInflating = false;
  mStreamEnd = false;
  mEncrypted = false;
  mDeflated = false;
  mCrc = 0;
  mArchive = nullptr;
  return result;
}

int ZipItemStream::ReadDecrypted(uint8_t* buffer, uint32_t length) {
  const int count = unzReadCurrentFile(mArchive, buffer, length);
  // Decrypts in place; a negative count skips the loop and goes back as the error.
  for (int i = 0; i < count; ++i) buffer[i] = DecryptByte(buffer[i]);
  return count;
}

int ZipItemStream::ReadEncrypted(uint8_t* buffer, uint32_t length) {
  uint32_t produced = 0;
  if (!mDeflated) {
    const int count = ReadDecrypted(buffer, std::min(length, mRemaining));
    if (count < 0) return count;
    produced = static_cast<uint32_t>(count);
  } else {
    mStream.next_out = buffer;
    mStream.avail_out = length;
    while (mStream.avail_out > 0 && !mStreamEnd) {
      // Refilled only once used up, because zlib's input pointer still points into mInput.
      if (mStream.avail_in == 0) {
        const int count =
            ReadDecrypted(mInput.data(), static_cast<uint32_t>(mInput.size()));
        if (count < 0) return count;
        if (count == 0) break;  // the data stops before the stream's end
        mStream.next_in = mInput.data();
        mStream.avail_in = static_cast<uInt>(count);
      }
      // Running out of input is no error here: the loop fetches more. If there is none, AtEnd
      // stays false, which tells callers that the data was cut short.
      const int status = inflate(&mStream, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        mStreamEnd = true;
      } else if (status != Z_OK && !(status == Z_BUF_ERROR && mStream.avail_in == 0)) {
        return Z_DATA_ERROR;
      }
    }
    produced = length - mStream.avail_out;
  }
  mCrc = static_cast<uint32_t>(crc32(mCrc, buffer, produced));
  // Clamped, so output beyond the declared size stops at 0 instead of wrapping.
  mRemaining -= std::min(mRemaining, produced);
  return static_cast<int>(produced);
}

void ZipItemStream::UpdateKeys(uint8_t c) {
  // The order matters: the second key uses the new first key, and the third uses the new second
  // key. All sums wrap at 32 bits.
  mKeys[0] = mCrcTable[(mKeys[0] ^ c) & 0xFF] ^ (mKeys[0] >> 8);
  mKeys[1] = (mKeys[1] + (mKeys[0] & 0xFF)) * 134775813u + 1;
  mKeys[2] = mCrcTable[(mKeys[2] ^ (mKeys[1] >> 24)) & 0xFF] ^ (mKeys[2] >> 8);
}

uint8_t ZipItemStream::DecryptByte(uint8_t c) {
  // The mask byte comes from the third key before it is updated: 0x34567890 gives temp 0x7892, and
  // 0x7892 * 0x7893 yields 0xAB. The update then takes the decrypted byte, not the encrypted one.
  const uint32_t temp = (mKeys[2] & 0xFFFF) | 2;
  const uint8_t plain = c ^ static_cast<uint8_t>((temp * (temp ^ 1)) >> 8);
  UpdateKeys(plain);
  return plain;
}
