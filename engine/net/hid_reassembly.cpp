/*
 * Joins the fragments of one message at a time in a buffer of fixed size and delivers it when the
 * last index arrives. Unusable reports are logged and dropped, and an index-0 fragment with a
 * valid header and length discards whatever was unfinished.
 */
#include "engine/net/hid_reassembly.h"

#include <cstring>

#include "base/log.h"

void HIDReassembly::Reset() {
  mActive = false;
  mType = 0;
  mSequence = mCount = mLastIndex = 0;
  mLength = 0;
}

void HIDReassembly::Take(const uint8_t* report, size_t length, int roomBytes, const Deliver& deliver) {
  // Every read is one report: a short one is not glued to the next report.
  if (length < static_cast<size_t>(kHidHeaderLength)) {
    LogPrintf("Ignore short report (%d bytes)\n", static_cast<int>(length));
    return;
  }
  HIDReportHeader header;
  if (!ReadReportHeader(report, length, &header)) {
    LogPrintf("Ignore 001\n");
    return;
  }
  const size_t carried = length - kHidHeaderLength;
  if (header.length > roomBytes || header.length > carried) {
    // The message's bytes are lost either way.
    LogPrintf("Ignore 003: fragment of %d bytes in a report of %d\n", header.length,
              static_cast<int>(length));
    Reset();
    return;
  }
  const uint8_t* payload = report + kHidHeaderLength;
  if (header.index == 0) {
    Reset();
    mActive = true;
    mType = header.type;
    mSequence = header.sequence;
    mCount = header.count;
    mLength = header.length;
    // Needs no size check against the buffer: a 16-bit length is at most 65535, far below
    // kHidMaxMessage.
    std::memcpy(mData.data(), payload, header.length);
  } else {
    // A stray fragment is skipped without a reset: after index 2, a repeated 2 is ignored and 3
    // still continues the message.
    if (!mActive || header.sequence != mSequence || header.index != mLastIndex + 1) {
      LogPrintf("Ignore 002\n");
      return;
    }
    if (mLength + header.length > kHidMaxMessage) {
      LogPrintf("Ignore 004: message over %u bytes\n", static_cast<unsigned>(kHidMaxMessage));
      Reset();
      return;
    }
    mLastIndex = header.index;
    std::memcpy(mData.data() + mLength, payload, header.length);
    mLength += header.length;
  }
  // A message announcing no fragments never completes.
  if (mLastIndex + 1 == mCount) {
    // With a count of 3 this runs at index 2. The payload lies in mData, which the next message
    // overwrites.
    deliver(mType, mData.data(), mLength);
    Reset();
  }
}
