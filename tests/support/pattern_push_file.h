// A pushed file in memory, for the file-push connection's tests and fuzzer:
// |size| bytes, each the value |byteAt| gives for its offset.
#pragma once

#include <cstdint>

#include "app/dialogs/file_push_connection.h"

namespace test {

class PatternPushFile : public FilePushFile {
 public:
  PatternPushFile(uint64_t size, uint8_t (*byteAt)(uint64_t offset)) : mSize(size), mByteAt(byteAt) {}
  bool Size(uint64_t* size) override {
    *size = mSize;
    return true;
  }
  bool ReadAt(uint64_t offset, uint8_t* buffer, uint32_t length) override {
    if (offset > mSize || length > mSize - offset) return false;
    for (uint32_t i = 0; i < length; ++i) buffer[i] = mByteAt(offset + i);
    return true;
  }

 private:
  const uint64_t mSize;
  uint8_t (*const mByteAt)(uint64_t offset);
};

}  // namespace test
