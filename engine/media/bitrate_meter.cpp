#include "engine/media/bitrate_meter.h"

int64_t BitrateMeter::Add(int64_t bytes, uint32_t nowMs) {
  mSamples.emplace_back(bytes, nowMs);
  mTotal += bytes;
  return Total(nowMs);
}

int64_t BitrateMeter::Total(uint32_t nowMs) {
  while (!mSamples.empty() &&
         static_cast<uint32_t>(nowMs - mSamples.front().second) > 1000u) {
    mTotal -= mSamples.front().first;
    mSamples.pop_front();
  }
  return mTotal;
}

void BitrateMeter::Clear() {
  mSamples.clear();
  mTotal = 0;
}
