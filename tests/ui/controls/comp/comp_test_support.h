// Shared pieces of the menu and modal-runner tests: the fixture folder,
// message pumping with a time limit, and a stand-in UI thread registered as
// kThreadMain for what the runners post.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "base/framework_thread.h"
#include "base/thread_registry.h"
#include "tests/ui/core/form/form_test_support.h"

namespace roz_comp::test {

// Generous: the suite runs in parallel on a loaded two-core machine.
constexpr DWORD kLongWaitMs = 20000;

// Folder of this executable's fixtures, with a trailing separator.
std::wstring CompFixtures();

// Dispatches this thread's messages until done() or the time limit.
using ui::test::PumpUntil;

// Polls done() (without pumping) until it holds or the time limit passes.
bool WaitUntil(const std::function<bool()>& done, DWORD limitMs = kLongWaitMs);

// A framework thread registered under kThreadMain while it runs; stops
// (after the tasks already queued) when destroyed.
class StandInUiThread : public nbase::FrameworkThread {
 public:
  StandInUiThread() : FrameworkThread("stand-in UI thread") {}
  ~StandInUiThread() override { Stop(); }

 protected:
  void Init() override { nbase::ThreadRegistry::RegisterCurrentThread(kThreadMain); }
  void Cleanup() override { nbase::ThreadRegistry::UnregisterCurrentThread(); }
};

}  // namespace roz_comp::test
