// Runs a ScreenRecoder on a thread of its own with a callback that keeps
// copies of the pictures it is handed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/media/screen_recoder.h"

namespace test {

struct CapturedPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> i420;
  // Y at a fraction of the picture.
  uint8_t YAt(double fx, double fy) const;
  uint8_t UAt(double fx, double fy) const;
  uint8_t VAt(double fx, double fy) const;
};

class CaptureRun {
 public:
  explicit CaptureRun(ScreenRecoder* capturer);
  ~CaptureRun();
  void Start();
  // Stops the capture and waits for StartRecorder to return.
  void Stop();
  bool WaitPictures(size_t count, int timeoutMs);
  // StartRecorder returned by itself.
  bool WaitEnded(int timeoutMs);
  int32_t Result() const { return mResult.load(); }
  std::vector<CapturedPicture> Pictures() const;
  size_t Count() const;

 private:
  static int32_t OnFrame(ScreenRecoder* capturer, YuvFrame* frame, void* user);

  ScreenRecoder* mCapturer;
  std::thread mThread;
  std::atomic<bool> mEnded{false};
  std::atomic<int32_t> mResult{-100};
  mutable std::mutex mLock;
  std::condition_variable mChanged;
  std::vector<CapturedPicture> mPictures;
};

}  // namespace test
