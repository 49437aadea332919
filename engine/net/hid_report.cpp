/*
 * Maps the report header to and from its bytes field by field, so neither struct padding nor the
 * host's byte order reaches the wire; reading tests length and magic first and leaves judging the
 * counts and lengths to the caller.
 */
#include "engine/net/hid_report.h"

#include <cstring>

namespace {

void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

uint16_t GetLe16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

void WriteReportHeader(uint8_t* report, const HIDReportHeader& header) {
  report[0] = header.reportId;
  report[1] = header.type;
  std::memcpy(report + 2, kHidMagic, sizeof(kHidMagic));
  PutLe16(report + 8, header.sequence);
  PutLe16(report + 10, header.count);
  PutLe16(report + 12, header.index);
  PutLe16(report + 14, header.length);
  std::memset(report + 16, 0, 16);
}

bool HasReportMagic(const uint8_t* report, size_t length) {
  return length >= static_cast<size_t>(kHidHeaderLength) &&
         std::memcmp(report + 2, kHidMagic, sizeof(kHidMagic)) == 0;
}

bool ReadReportHeader(const uint8_t* report, size_t length, HIDReportHeader* header) {
  if (!HasReportMagic(report, length)) return false;
  header->reportId = report[0];
  header->type = report[1];
  header->sequence = GetLe16(report + 8);
  header->count = GetLe16(report + 10);
  header->index = GetLe16(report + 12);
  header->length = GetLe16(report + 14);
  return true;
}

uint32_t FragmentCount(size_t length, size_t fragmentSize) {
  if (length == 0 || fragmentSize == 0) return 0;
  // Rounds up: with 4064-byte fragments, 4064 bytes take 1, 4065 take 2 and 10000 take 3.
  return static_cast<uint32_t>((length + fragmentSize - 1) / fragmentSize);
}
