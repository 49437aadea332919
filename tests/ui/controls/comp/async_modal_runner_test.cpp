#include "ui/controls/comp/async_modal_runner_manager.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "tests/ui/controls/comp/comp_test_support.h"

namespace roz_comp::test {
namespace {

// What a scripted dialog did, shared with the test beyond the dialog's life.
struct DialogTrace {
  std::atomic<DWORD> runThread{0};
  std::atomic<bool> entered{false};
  std::atomic<bool> sawQuit{false};
  std::atomic<bool> deleted{false};
  std::atomic<DWORD> deleteThread{0};
};

// A modal dialog that runs a message loop until it is told to finish or
// gets WM_QUIT, as the platform's dialogs do.
class ScriptedDialog : public ModalWndBase {
 public:
  explicit ScriptedDialog(std::shared_ptr<DialogTrace> trace)
      : mTrace(std::move(trace)), mFinish(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~ScriptedDialog() override {
    mTrace->deleteThread = ::GetCurrentThreadId();
    mTrace->deleted = true;
    // The event is the trace's to close (the test may still signal it).
  }

  HANDLE finish_event() const { return mFinish; }

  void Run() override {
    mTrace->runThread = ::GetCurrentThreadId();
    mTrace->entered = true;
    for (;;) {
      MSG msg;
      while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          mTrace->sawQuit = true;
          return;
        }
        ::DispatchMessageW(&msg);
      }
      const DWORD wait = ::MsgWaitForMultipleObjectsEx(1, &mFinish, INFINITE, QS_ALLINPUT,
                                                       MWMO_INPUTAVAILABLE);
      if (wait == WAIT_OBJECT_0) return;
    }
  }

 private:
  std::shared_ptr<DialogTrace> mTrace;
  HANDLE mFinish;
};

// One scripted dialog with its trace and its finish event (closed here).
struct Script {
  Script() : trace(std::make_shared<DialogTrace>()), dialog(new ScriptedDialog(trace)) {
    finish = dialog->finish_event();
  }
  ~Script() { ::CloseHandle(finish); }
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

  std::shared_ptr<DialogTrace> trace;
  ScriptedDialog* dialog;  // given to DoModal
  HANDLE finish = nullptr;
};

class AsyncModalRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(mUi.StartOwnThread(nbase::kLoopUI)); }

  // Declared first: destroyed after the stand-in UI thread has run what was
  // posted to it.
  AsyncModalRunnerManager mManager;
  StandInUiThread mUi;
};

TEST_F(AsyncModalRunnerTest, ANullDialogStartsNothing) {
  EXPECT_FALSE(mManager.DoModal(nullptr));
  EXPECT_EQ(mManager.GetRunnerCount(), 0u);
}

TEST_F(AsyncModalRunnerTest, TwoDialogsRunAtOnceAndEachGoesWhenItEnds) {
  Script first;
  Script second;

  // DoModal returns while the dialogs are still open.
  ASSERT_TRUE(mManager.DoModal(first.dialog));
  ASSERT_TRUE(mManager.DoModal(second.dialog));
  ASSERT_TRUE(WaitUntil([&] { return first.trace->entered && second.trace->entered; }));
  EXPECT_EQ(mManager.GetRunnerCount(), 2u);
  EXPECT_NE(first.trace->runThread.load(), second.trace->runThread.load());
  EXPECT_NE(first.trace->runThread.load(), ::GetCurrentThreadId());

  ::SetEvent(second.finish);
  ASSERT_TRUE(WaitUntil([&] { return second.trace->deleted.load(); }));
  EXPECT_EQ(mManager.GetRunnerCount(), 1u);
  EXPECT_FALSE(first.trace->deleted);
  // The ended runner is destroyed, with its dialog, on the UI thread.
  EXPECT_EQ(second.trace->deleteThread.load(), mUi.thread_id());

  ::SetEvent(first.finish);
  ASSERT_TRUE(WaitUntil([&] { return first.trace->deleted.load(); }));
  EXPECT_TRUE(WaitUntil([&] { return mManager.GetRunnerCount() == 0; }));
  EXPECT_FALSE(first.trace->sawQuit);
  EXPECT_FALSE(second.trace->sawQuit);
}

TEST_F(AsyncModalRunnerTest, EndingAllQuitsTheOpenDialogsAndWaitsForTheirThreads) {
  Script first;
  Script second;
  ASSERT_TRUE(mManager.DoModal(first.dialog));
  ASSERT_TRUE(mManager.DoModal(second.dialog));
  ASSERT_TRUE(WaitUntil([&] { return first.trace->entered && second.trace->entered; }));

  mManager.EndAll();

  // Returned only once both dialogs had ended through WM_QUIT and gone.
  EXPECT_TRUE(first.trace->sawQuit);
  EXPECT_TRUE(second.trace->sawQuit);
  EXPECT_TRUE(first.trace->deleted);
  EXPECT_TRUE(second.trace->deleted);
  EXPECT_EQ(mManager.GetRunnerCount(), 0u);
}

TEST_F(AsyncModalRunnerTest, AQuitPostedRightAfterTheStartIsNotLost) {
  // A dialog closed by the program the moment it was opened: its thread
  // already has the queue the WM_QUIT goes to.
  for (int round = 0; round < 5; ++round) {
    Script script;
    ASSERT_TRUE(mManager.DoModal(script.dialog));
    mManager.EndAll();
    EXPECT_TRUE(script.trace->deleted) << round;
  }
}

TEST(AsyncModalRunnerManagerLifetime, DestroyingTheManagerEndsItsDialogs) {
  StandInUiThread ui;
  ASSERT_TRUE(ui.StartOwnThread(nbase::kLoopUI));
  Script script;
  auto manager = std::make_unique<AsyncModalRunnerManager>();
  ASSERT_TRUE(manager->DoModal(script.dialog));
  ASSERT_TRUE(WaitUntil([&] { return script.trace->entered.load(); }));

  manager.reset();

  EXPECT_TRUE(script.trace->sawQuit);
  EXPECT_TRUE(script.trace->deleted);
}

TEST(AsyncModalRunnerManagerLifetime, WithoutAUiThreadAnEndedRunnerWaitsForTheEnd) {
  // Nothing is registered under kThreadMain: the removal cannot be posted,
  // the runner stays listed until the manager ends it.
  Script script;
  AsyncModalRunnerManager manager;
  ASSERT_TRUE(manager.DoModal(script.dialog));
  ::SetEvent(script.finish);
  ASSERT_TRUE(WaitUntil([&] { return script.trace->entered.load(); }));
  ::Sleep(50);
  EXPECT_EQ(manager.GetRunnerCount(), 1u);
  manager.EndAll();
  EXPECT_TRUE(script.trace->deleted);
  EXPECT_FALSE(script.trace->sawQuit);
}

TEST(AsyncModalRunnerManager, IsOneForTheProcess) {
  EXPECT_EQ(&AsyncModalRunnerManager::GetInstance(), &AsyncModalRunnerManager::GetInstance());
}

}  // namespace
}  // namespace roz_comp::test
