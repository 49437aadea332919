// Helpers shared by the foundation's tests.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/framework_thread.h"
#include "base/sync_event.h"
#include "base/thread_registry.h"
#include "base/time_delta.h"

namespace nbase_test {

// Generous: the suite runs in parallel on a loaded two-core machine.
constexpr nbase::TimeDelta kLongWait = nbase::TimeDelta::FromSeconds(20);

// A framework thread that registers under an id while its loop runs.
class RegisteredThread : public nbase::FrameworkThread {
 public:
  RegisteredThread(const char* name, int id) : FrameworkThread(name), mId(id) {}
  ~RegisteredThread() override { Stop(); }

  int cleanups() const { return mCleanups; }

 protected:
  void Init() override { nbase::ThreadRegistry::RegisterCurrentThread(mId); }
  void Cleanup() override {
    ++mCleanups;
    nbase::ThreadRegistry::UnregisterCurrentThread();
  }

 private:
  int mId;
  int mCleanups = 0;
};

// Thread-safe record of events in the order they happened.
class EventLog {
 public:
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> guard(mMutex);
    mEvents.push_back(event);
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> guard(mMutex);
    return mEvents;
  }
  // Index of an event, -1 when absent.
  int IndexOf(const std::string& event) {
    std::lock_guard<std::mutex> guard(mMutex);
    for (size_t i = 0; i < mEvents.size(); ++i) {
      if (mEvents[i] == event) return static_cast<int>(i);
    }
    return -1;
  }

 private:
  std::mutex mMutex;
  std::vector<std::string> mEvents;
};

// Counts its destruction; closures capture it to show they were destroyed.
class DestructionCounter {
 public:
  explicit DestructionCounter(int* counter) : mCounter(counter) {}
  ~DestructionCounter() { ++*mCounter; }

 private:
  int* mCounter;
};

}  // namespace nbase_test
