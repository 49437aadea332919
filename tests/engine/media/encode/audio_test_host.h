// A casting session stand-in for the sound path: records what the audio
// caster sends and posts.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/media/audio_caster.h"

class RecordingAudioHost : public AudioCasterHost {
 public:
  std::atomic<bool> casting{true};
  std::atomic<bool> stopRequested{false};
  std::atomic<int> castingChecks{0};

  bool IsCasting() override {
    ++castingChecks;
    return casting;
  }
  bool IsStopRequested() override { return stopRequested; }

  void SendAudioFormat(const uint8_t* record, size_t size) override {
    std::lock_guard<std::mutex> lock(mLock);
    mFormats.emplace_back(record, record + size);
    mFramesBeforeFormat.push_back(mFrames.size());
    mChanged.notify_all();
  }
  void SendAudioFrame(const uint8_t* frame, size_t size) override {
    std::lock_guard<std::mutex> lock(mLock);
    mFrames.emplace_back(frame, frame + size);
    mChanged.notify_all();
  }
  void PostAudioNotice(UINT message, WPARAM reason) override {
    std::lock_guard<std::mutex> lock(mLock);
    mNotices.push_back(message);
    mReasons.push_back(reason);
    mChanged.notify_all();
  }

  std::vector<std::vector<uint8_t>> Formats() {
    std::lock_guard<std::mutex> lock(mLock);
    return mFormats;
  }
  std::vector<size_t> FramesBeforeFormat() {
    std::lock_guard<std::mutex> lock(mLock);
    return mFramesBeforeFormat;
  }
  std::vector<std::vector<uint8_t>> Frames() {
    std::lock_guard<std::mutex> lock(mLock);
    return mFrames;
  }
  size_t FrameCount() {
    std::lock_guard<std::mutex> lock(mLock);
    return mFrames.size();
  }
  std::vector<UINT> Notices() {
    std::lock_guard<std::mutex> lock(mLock);
    return mNotices;
  }
  // The notices' wParams, in order.
  std::vector<WPARAM> Reasons() {
    std::lock_guard<std::mutex> lock(mLock);
    return mReasons;
  }
  // Generous bound: the machine may be loaded; the wait ends as soon as the
  // condition holds.
  template <typename Pred>
  bool WaitFor(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    std::unique_lock<std::mutex> lock(mLock);
    return mChanged.wait_for(lock, limit, [&] { return pred(*this); });
  }
  size_t FrameCountLocked() const { return mFrames.size(); }
  size_t FormatCountLocked() const { return mFormats.size(); }
  size_t NoticeCountLocked() const { return mNotices.size(); }

 private:
  std::mutex mLock;
  std::condition_variable mChanged;
  std::vector<std::vector<uint8_t>> mFormats;
  std::vector<size_t> mFramesBeforeFormat;
  std::vector<std::vector<uint8_t>> mFrames;
  std::vector<UINT> mNotices;
  std::vector<WPARAM> mReasons;
};

// Polls a counter the audio thread advances (the sine source's probe).
template <typename Pred>
bool PollUntil(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Sleep(2);
  }
  return true;
}
