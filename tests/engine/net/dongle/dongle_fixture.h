// A dongle link over the fake dongle with a clock the test moves, short
// keep-alive passes, captured log lines and recorded handler calls.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "base/app_config.h"
#include "base/daily_log.h"
#include "engine/net/hid_client.h"
#include "tests/support/fake_dongle.h"

namespace dongle_test {

// Captures the log helpers' lines for one test.
class LogLines {
 public:
  // The current logger and switch are saved in the initializer list, before the body replaces
  // them. The sink keeps the last 4096 lines, so older ones drop out of the counts.
  LogLines()
      : mSink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4096)),
        mSaved(nbase::GetAppLogger()),
        mSavedSwitch(AppConfig.logSwitch) {
    nbase::SetAppLogger(nbase::MakeAppLogger(mSink));
    AppConfig.logSwitch = 1;
  }
  ~LogLines() {
    AppConfig.logSwitch = mSavedSwitch;
    nbase::SetAppLogger(mSaved);
  }
  // Counts matching lines, not matches: a line that holds the text twice adds one.
  size_t Count(const std::string& text) const {
    size_t n = 0;
    for (const std::string& line : mSink->last_formatted()) n += line.find(text) != std::string::npos;
    return n;
  }
  // The count is a total that includes lines logged before the call. The lines are checked before
  // the deadline, so a zero timeout still succeeds if enough are there.
  bool WaitFor(const std::string& text, size_t count, int timeoutMs) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Count(text) < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      Sleep(5);
    }
    return true;
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> mSink;
  std::shared_ptr<spdlog::logger> mSaved;
  uint8_t mSavedSwitch;
};

struct Delivered {
  uint32_t type = 0;
  fake::Bytes payload;
  DWORD thread = 0;
};

// Records the packets handed to it; usable as the handler of any type.
class HandlerLog {
 public:
  // self must point to a HandlerLog. The payload is copied, so a record stays valid whatever
  // becomes of the caller's buffer.
  static int Handler(void* self, HIDClient*, uint32_t type, const uint8_t* payload,
                     uint32_t length) {
    auto* log = static_cast<HandlerLog*>(self);
    Delivered d;
    d.type = type;
    d.payload.assign(payload, payload + length);
    d.thread = GetCurrentThreadId();
    std::lock_guard<std::mutex> hold(log->mLock);
    log->mDelivered.push_back(d);
    // Notifying under the lock keeps a waiter from seeing the new packet and moving on before this
    // call is done.
    log->mChanged.notify_all();
    return 0;
  }
  // Returns a copy, so a test can read it while further packets arrive.
  std::vector<Delivered> All() const {
    std::lock_guard<std::mutex> hold(mLock);
    return mDelivered;
  }
  bool WaitFor(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> hold(mLock);
    return mChanged.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                             [&] { return mDelivered.size() >= count; });
  }

 private:
  mutable std::mutex mLock;
  mutable std::condition_variable mChanged;
  std::vector<Delivered> mDelivered;
};

class DongleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetHidTransport(&dongle);
    SetHidDevicePath(std::string());
    g_hidErrorFlags = 0;
    HIDClientTimings timings;
    timings.passMs = 10;
    timings.readTimeoutMs = 50;
    // Time read through this tick stands still until the test calls Advance, while passMs and
    // readTimeoutMs are kept short.
    timings.tick = [this] { return clock.load(); };
    client.SetTimings(timings);
  }
  void TearDown() override {
    // The client closes first and the fake transport stays installed until its handles are gone,
    // for up to 10 s.
    client.Close();
    EXPECT_TRUE(dongle.WaitOpenHandlesAtMost(0, 10000)) << "a device handle stayed open";
    SetHidTransport(nullptr);
    SetHidDevicePath(std::string());
    g_hidErrorFlags = 0;
  }
  // Moves the link's clock on.
  void Advance(uint32_t ms) { clock += ms; }
  // Waits for a condition the link's threads bring about.
  template <typename Pred>
  static bool Eventually(Pred pred, int timeoutMs = 10000) {
    // The deadline uses real time, not the fixture's clock, which does not move by itself.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Sleep(5);
    }
    return true;
  }

  fake::FakeDongle dongle;  // outlives the client
  // Atomic because the tick may be read on the link's threads while a test advances it. Declared
  // before the client, so it is destroyed after it.
  std::atomic<uint32_t> clock{100000};
  HIDClient client;
};

}  // namespace dongle_test
