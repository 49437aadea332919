// Puts the dongle's fragments back together: each input report carries one
// fragment behind its header; the fragments of one message come in order,
// index 0 first, under one sequence number. A broken run loses its message
// only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/net/hid_report.h"

class HIDReassembly {
 public:
  // One whole message, valid only during the call.
  using Deliver = std::function<void(uint32_t type, const uint8_t* payload, uint32_t length)>;

  // Takes one report of `length` bytes read from a device whose reports
  // have room for `roomBytes` fragment bytes; a message it completes goes to
  // `deliver`.
  void Take(const uint8_t* report, size_t length, int roomBytes, const Deliver& deliver);
  // Drops a message under way.
  void Reset();

 private:
  bool mActive = false;  // an index-0 fragment started it
  uint8_t mType = 0;
  uint16_t mSequence = 0;
  uint16_t mCount = 0;
  uint16_t mLastIndex = 0;
  uint32_t mLength = 0;
  std::vector<uint8_t> mData = std::vector<uint8_t>(kHidMaxMessage);
};
