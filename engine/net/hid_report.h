// The dongle's report: every output report the PC writes and every input
// report it reads is a 32-byte little-endian header followed by one fragment
// of a dongle packet.
//
//   0  u8   report id (8 on output)      8  u16  packet sequence number
//   1  u8   packet type                 10  u16  fragment count
//   2  6    magic "VOLMAR"              12  u16  fragment index
//                                       14  u16  payload bytes in this report
//  16  16   reserved (zero)             32  ...  the fragment's payload
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint16_t kHidVendorId = 0x022B;
constexpr uint16_t kHidProductId = 0x3001;
constexpr int kHidReportLength = 4096;  // output report length of the dongle
constexpr int kHidHeaderLength = 32;
constexpr uint8_t kHidReportId = 8;
// Largest message the PC puts back together from the dongle's fragments.
constexpr size_t kHidMaxMessage = 0x180000;
constexpr char kHidMagic[6] = {'V', 'O', 'L', 'M', 'A', 'R'};

struct HIDReportHeader {
  uint8_t reportId = 0;
  uint8_t type = 0;
  uint16_t sequence = 0;
  uint16_t count = 0;
  uint16_t index = 0;
  uint16_t length = 0;
};

// Writes the 32 header bytes (magic included, reserved bytes zero).
void WriteReportHeader(uint8_t* report, const HIDReportHeader& header);
// True when the report is long enough for a header and carries the magic.
bool HasReportMagic(const uint8_t* report, size_t length);
// Reads the header of a report of the given length; false when the report
// is shorter than a header or has no magic.
bool ReadReportHeader(const uint8_t* report, size_t length, HIDReportHeader* header);
// Fragments a payload of this many bytes takes, fragmentSize bytes each
// (0 for an empty payload).
uint32_t FragmentCount(size_t length, size_t fragmentSize);
