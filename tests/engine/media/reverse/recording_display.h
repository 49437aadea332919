// An ImageDisplay that keeps a copy of every picture it is given, for the
// decoder tests; it can hold the decoder thread to make it fall behind.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/media/image_display.h"

namespace test {

struct ShownPicture {
  int width = 0;
  int height = 0;
  int size = 0;
  std::vector<uint8_t> data;  // empty when the display got no picture
};

class RecordingDisplay : public ImageDisplay {
 public:
  int Display(int reserved, const uint8_t* picture, int width, int height, int size) override {
    std::unique_lock<std::mutex> lock(mLock);
    mChanged.wait(lock, [this] { return !mHeld; });
    ShownPicture shown;
    shown.width = width;
    shown.height = height;
    shown.size = size;
    if (picture && size > 0) shown.data.assign(picture, picture + size);
    mReserved.push_back(reserved);
    mPictures.push_back(std::move(shown));
    mChanged.notify_all();
    return 0;
  }
  int GetWidth() override { return 0; }
  int GetHeight() override { return 0; }
  int PushBlackFrame() override { return 0; }

  // While held, Display waits (the decoder thread stands still).
  void Hold(bool held) {
    std::lock_guard<std::mutex> lock(mLock);
    mHeld = held;
    mChanged.notify_all();
  }
  bool WaitForCount(size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mLock);
    return mChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return mPictures.size() >= count; });
  }
  // Waits until the last picture shown satisfies `done`.
  template <typename Predicate>
  bool WaitForLast(Predicate done, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mLock);
    return mChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return !mPictures.empty() && done(mPictures.back()); });
  }
  std::vector<ShownPicture> Pictures() {
    std::lock_guard<std::mutex> lock(mLock);
    return mPictures;
  }
  std::vector<int> Reserved() {
    std::lock_guard<std::mutex> lock(mLock);
    return mReserved;
  }

 private:
  std::mutex mLock;
  std::condition_variable mChanged;
  bool mHeld = false;
  std::vector<ShownPicture> mPictures;
  std::vector<int> mReserved;
};

}  // namespace test
