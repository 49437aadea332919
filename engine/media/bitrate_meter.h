#ifndef ENGINE_MEDIA_BITRATE_METER_H_
#define ENGINE_MEDIA_BITRATE_METER_H_

#include <cstdint>
#include <deque>
#include <utility>

// Bytes sent within the last second. Feed thread only.
class BitrateMeter {
 public:
  // Adds a sample and returns the bytes of the samples no older than 1000 ms
  // before nowMs (ages compared unsigned, as the clock is).
  int64_t Add(int64_t bytes, uint32_t nowMs);
  // The same total without a new sample.
  int64_t Total(uint32_t nowMs);
  // Samples in the window as of the last Add or Total.
  size_t Count() const { return mSamples.size(); }
  void Clear();

 private:
  std::deque<std::pair<int64_t, uint32_t>> mSamples;  // bytes, time in ms
  int64_t mTotal = 0;
};

#endif  // ENGINE_MEDIA_BITRATE_METER_H_
