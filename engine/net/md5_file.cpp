#include "engine/net/md5_file.h"

#include <windows.h>

#include <cstring>

namespace {

inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Per-round shift amounts and the sine-derived constants of RFC 1321.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

struct HandleCloser {
  HANDLE handle;
  ~HandleCloser() { CloseHandle(handle); }
};

}  // namespace

void Md5::Reset() {
  mState[0] = 0x67452301;
  mState[1] = 0xefcdab89;
  mState[2] = 0x98badcfe;
  mState[3] = 0x10325476;
  mBitCount = 0;
}

void Md5::Transform(const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) {
    x[i] = uint32_t{block[i * 4]} | (uint32_t{block[i * 4 + 1]} << 8) |
           (uint32_t{block[i * 4 + 2]} << 16) | (uint32_t{block[i * 4 + 3]} << 24);
  }
  uint32_t a = mState[0], b = mState[1], c = mState[2], d = mState[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    uint32_t next = b + RotateLeft(a + f + kSine[i] + x[g], kShift[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  mState[0] += a;
  mState[1] += b;
  mState[2] += c;
  mState[3] += d;
}

void Md5::Update(const void* data, size_t length) {
  const uint8_t* input = static_cast<const uint8_t*>(data);
  size_t used = static_cast<size_t>((mBitCount >> 3) & 63);
  mBitCount += static_cast<uint64_t>(length) << 3;
  if (used) {
    size_t room = 64 - used;
    if (length < room) {
      std::memcpy(mBuffer + used, input, length);
      return;
    }
    std::memcpy(mBuffer + used, input, room);
    Transform(mBuffer);
    input += room;
    length -= room;
  }
  while (length >= 64) {
    Transform(input);
    input += 64;
    length -= 64;
  }
  std::memcpy(mBuffer, input, length);
}

void Md5::Final(uint8_t digest[16]) {
  uint8_t lengthBytes[8];
  for (int i = 0; i < 8; ++i) lengthBytes[i] = static_cast<uint8_t>(mBitCount >> (8 * i));
  // 0x80, zeros up to 56 mod 64, then the 64-bit little-endian bit length.
  static const uint8_t kPadding[64] = {0x80};
  size_t used = static_cast<size_t>((mBitCount >> 3) & 63);
  size_t padLen = used < 56 ? 56 - used : 120 - used;
  Update(kPadding, padLen);
  Update(lengthBytes, 8);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) digest[i * 4 + j] = static_cast<uint8_t>(mState[i] >> (8 * j));
  }
}

void Md5ToHex(const uint8_t digest[16], char text[33]) {
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    text[i * 2] = kHex[digest[i] >> 4];
    text[i * 2 + 1] = kHex[digest[i] & 15];
  }
  text[32] = '\0';
}

bool Md5File(const char* path, uint8_t* digest, char* text) {
  if (!path) return false;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  HandleCloser closer{file};

  Md5 md5;
  uint8_t block[4096];
  for (;;) {
    DWORD read = 0;
    // A failed read is an error, not the end of the file: the digest of a
    // partial file must not be reported as the file's digest.
    if (!ReadFile(file, block, sizeof(block), &read, nullptr)) return false;
    if (read == 0) break;
    md5.Update(block, read);
  }
  uint8_t result[16];
  md5.Final(result);
  if (digest) std::memcpy(digest, result, 16);
  if (text) Md5ToHex(result, text);
  return true;
}
