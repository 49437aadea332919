// The reverse stream's and the room camera's pieces as the receiver sends
// them: each input is a run of pieces, each a 3-byte length and its bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/media/h264_unit_assembler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  H264UnitAssembler assembler;
  std::vector<uint8_t> unit;
  std::vector<uint8_t> piece;
  size_t at = 0;
  while (at + 3 <= size) {
    // Lengths near the partial-piece sizes (65536, 131048) come from the
    // high bits, so a short input can still name them.
    const uint32_t word = static_cast<uint32_t>(data[at]) << 16 | static_cast<uint32_t>(data[at + 1]) << 8 |
                          data[at + 2];
    at += 3;
    size_t length = word & 0x3FFFF;
    if (word & 0x800000) length = (word & 0x400000) ? 131048 : 65536;
    // A piece longer than what is left repeats the input's remaining bytes.
    piece.resize(length);
    for (size_t i = 0; i < length; ++i) piece[i] = at < size ? data[at + i % (size - at)] : 0;
    at += length < size - at ? length : size - at;
    const size_t heldBefore = assembler.Held();
    const H264UnitAssembler::Result r = assembler.Accept(piece.data(), static_cast<int>(piece.size()), &unit);
    if (assembler.Held() > H264UnitAssembler::kHoldCapacity) abort();
    if (r == H264UnitAssembler::Result::kComplete) {
      if (unit.size() != heldBefore + piece.size() || assembler.Held() != 0) abort();
      (void)H264UnitAssembler::StartsDecoding(unit.data(), unit.size());
    }
    (void)H264UnitAssembler::NalType(piece.data(), static_cast<int>(piece.size()));
  }
  return 0;
}
