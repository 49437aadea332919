#include "ui/controls/comp/async_modal_runner_manager.h"

#include <utility>

#include "base/log.h"
#include "base/thread_registry.h"

namespace roz_comp {

AsyncModalRunnerManager& AsyncModalRunnerManager::GetInstance() {
  static AsyncModalRunnerManager manager;
  return manager;
}

AsyncModalRunnerManager::AsyncModalRunnerManager() : mAlive(ObtainWeakFlag()) {}

AsyncModalRunnerManager::~AsyncModalRunnerManager() {
  // Removal tasks still queued find no manager.
  ReleaseWeakFlag();
  EndAll();
}

bool AsyncModalRunnerManager::DoModal(ModalWndBase* dialog) {
  if (!dialog) return false;
  auto runner = std::make_shared<AsyncModalRunner>(this);
  {
    nbase::AutoLock lock(mLock);
    mRunners.push_back(runner);
  }
  runner->SetDialog(std::unique_ptr<ModalWndBase>(dialog));
  if (!runner->Start()) {
    LogPrintf("func:%s,line:%d,modal runner thread did not start", __func__, __LINE__);
    // Nothing runs it: it goes at once rather than at exit.
    RemoveRunner(runner.get());
    return false;
  }
  return runner->WaitUntilRunning();
}

void AsyncModalRunnerManager::EndAll() {
  std::list<std::shared_ptr<AsyncModalRunner>> runners;
  {
    nbase::AutoLock lock(mLock);
    runners.swap(mRunners);
  }
  // Every dialog is told first, so that they end together.
  for (const auto& runner : runners) runner->PostQuit();
  for (const auto& runner : runners) runner->Join();
  runners.clear();
}

size_t AsyncModalRunnerManager::GetRunnerCount() const {
  nbase::AutoLock lock(mLock);
  return mRunners.size();
}

void AsyncModalRunnerManager::OnThreadWillExit(AsyncModalRunner* runner) {
  nbase::ThreadRegistry::PostTask(
      kThreadMain, nbase::WeakCallback<nbase::StdClosure>(
                       mAlive, [this, runner]() { RemoveRunner(runner); }));
}

void AsyncModalRunnerManager::RemoveRunner(AsyncModalRunner* runner) {
  std::shared_ptr<AsyncModalRunner> removed;
  {
    nbase::AutoLock lock(mLock);
    for (auto it = mRunners.begin(); it != mRunners.end(); ++it) {
      if (it->get() != runner) continue;
      removed = std::move(*it);
      mRunners.erase(it);
      break;
    }
  }
  // The last reference usually goes here, outside the lock: the runner
  // waits for its thread.
}

}  // namespace roz_comp
