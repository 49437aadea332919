// Lets work in while its owner runs. Close lets no more work in and waits,
// up to a deadline, for the work inside to leave: after that none of it
// touches what the owner guards.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class WorkGate {
 public:
  // False once closed.
  bool Enter();
  void Leave();
  // True when no work is inside any more.
  bool Close(std::chrono::steady_clock::time_point deadline);

 private:
  std::mutex mLock;
  std::condition_variable mLeft;
  bool mClosed = false;
  int mInside = 0;
};

// One piece of work inside a gate, for its scope.
class WorkGatePass {
 public:
  explicit WorkGatePass(WorkGate& gate) : mGate(gate), mAdmitted(gate.Enter()) {}
  ~WorkGatePass() {
    if (mAdmitted) mGate.Leave();
  }
  WorkGatePass(const WorkGatePass&) = delete;
  WorkGatePass& operator=(const WorkGatePass&) = delete;
  bool Admitted() const { return mAdmitted; }

 private:
  WorkGate& mGate;
  const bool mAdmitted;
};
