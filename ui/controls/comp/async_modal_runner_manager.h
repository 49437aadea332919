// The process-wide owner of the running modal runners: DoModal starts a
// dialog on a thread of its own and returns once that thread runs; when the
// dialog ends, its runner is removed and destroyed on the UI thread
// (kThreadMain) through a posted task.
//
// Program shutdown ends what is still open with EndAll on the UI thread
// while kThreadMain is still registered (the destructor at process exit
// does the same for whatever is left). A dialog run here must not have an
// owner window on the UI thread: EndAll waits for its thread.
#pragma once

#include <cstddef>
#include <list>
#include <memory>

#include "base/lock.h"
#include "base/weak_callback.h"
#include "ui/controls/comp/async_modal_runner.h"
#include "ui/controls/comp/modal_wnd_base.h"

namespace roz_comp {

class AsyncModalRunnerManager : public AsyncModalRunner::Delegate,
                                public virtual nbase::SupportWeakCallback {
 public:
  // The singleton, made on first use, destroyed at process exit.
  static AsyncModalRunnerManager& GetInstance();

  // Own instances are for tests; the program uses GetInstance.
  AsyncModalRunnerManager();
  ~AsyncModalRunnerManager() override;
  AsyncModalRunnerManager(const AsyncModalRunnerManager&) = delete;
  AsyncModalRunnerManager& operator=(const AsyncModalRunnerManager&) = delete;

  // Takes the dialog (also when it fails) and runs it on a new thread.
  // False for a null dialog and when the thread does not start. Blocks
  // only until the thread runs.
  bool DoModal(ModalWndBase* dialog);

  // Ends every open dialog (WM_QUIT to its thread), waits for their
  // threads and destroys the runners with their dialogs.
  void EndAll();

  // Runners started and not yet removed.
  size_t GetRunnerCount() const;

  // Delegate: posts the runner's removal to kThreadMain.
  void OnThreadWillExit(AsyncModalRunner* runner) override;

 private:
  // On the UI thread: drops the list's reference to the runner.
  void RemoveRunner(AsyncModalRunner* runner);

  mutable nbase::Lock mLock;
  std::list<std::shared_ptr<AsyncModalRunner>> mRunners;  // in start order
  // This manager's flag, taken once so that runner threads only copy it.
  std::weak_ptr<nbase::WeakFlag> mAlive;
};

}  // namespace roz_comp
