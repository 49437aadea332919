// MD5 digests (RFC 1321) of memory and of whole files; the dongle checks
// firmware files with them.
#pragma once

#include <cstddef>
#include <cstdint>

class Md5 {
 public:
  Md5() { Reset(); }
  void Reset();
  void Update(const void* data, size_t length);
  // Writes the 16 digest bytes; the object must be Reset before reuse.
  void Final(uint8_t digest[16]);

 private:
  void Transform(const uint8_t block[64]);

  uint32_t mState[4];
  uint64_t mBitCount;
  uint8_t mBuffer[64];
};

// 32 lower-case hex digits and a NUL.
void Md5ToHex(const uint8_t digest[16], char text[33]);

// Digest of the file at |path| (narrow, ANSI code page), read in 4096-byte
// blocks. |digest| (16 bytes) and |text| (33 bytes) may each be null.
// Returns false, leaving both outputs untouched, when the file cannot be
// opened or a read fails.
bool Md5File(const char* path, uint8_t* digest, char* text);
