// Records what a TcpClient reports to its owner.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/net/tcp_client.h"
#include "tests/support/fake_wire.h"

struct RecordedReport {
  int type = 0;
  bool hasData = false;
  fake::Bytes data;
  uint64_t tick = 0;
  int length = 0;
};

class ReportRecorder {
 public:
  void Attach(TcpClient& client) { client.SetOwner(this, &ReportRecorder::OnReport); }

  size_t Count(int type) const {
    std::lock_guard<std::mutex> lock(mLock);
    size_t n = 0;
    for (const RecordedReport& r : mReports) n += r.type == type;
    return n;
  }
  std::vector<RecordedReport> OfType(int type) const {
    std::lock_guard<std::mutex> lock(mLock);
    std::vector<RecordedReport> out;
    for (const RecordedReport& r : mReports) {
      if (r.type == type) out.push_back(r);
    }
    return out;
  }
  bool WaitFor(int type, size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mLock);
    return mChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
      size_t n = 0;
      for (const RecordedReport& r : mReports) n += r.type == type;
      return n >= count;
    });
  }

 private:
  static void OnReport(void* owner, TcpClient*, int type, const uint8_t* data, uint32_t tickLow,
                       uint32_t tickHigh, int length) {
    auto* self = static_cast<ReportRecorder*>(owner);
    RecordedReport r;
    r.type = type;
    r.hasData = data != nullptr;
    if (data && length > 0) r.data.assign(data, data + length);
    if (data && type == 1) r.data.assign(data, data + strlen(reinterpret_cast<const char*>(data)));
    r.tick = static_cast<uint64_t>(tickHigh) << 32 | tickLow;
    r.length = length;
    {
      std::lock_guard<std::mutex> lock(self->mLock);
      self->mReports.push_back(r);
    }
    self->mChanged.notify_all();
  }

  mutable std::mutex mLock;
  std::condition_variable mChanged;
  std::vector<RecordedReport> mReports;
};
