// The dongle-mode handler's decision for one HID_TOUCH packet: the record
// read (bounded), event types other than down, move and up dropped, then
// the filter the receiver's touches go through, so jitter, the long still
// press and every coordinate are treated alike on both paths.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/net/touch_filter.h"

struct DongleTouch {
  bool inject = false;
  int type = 0;  // TouchFilter's types (a long press becomes kRightClick)
  int32_t x = 0;
  int32_t y = 0;
  uint32_t word = 0;
  uint64_t idAndSize = 0;  // as SimulateInput takes it
};

DongleTouch DecideDongleTouch(TouchFilter* filter, const uint8_t* payload, size_t length, int captureMode,
                              uint32_t nowMs);
