#include "ui/controls/comp/async_modal_runner.h"

#include <utility>

namespace roz_comp {

AsyncModalRunner::AsyncModalRunner(Delegate* delegate)
    : mDelegate(delegate), mStartedEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

AsyncModalRunner::~AsyncModalRunner() {
  PostQuit();
  // The thread may still be inside the dialog or its delegate call: nothing
  // it uses goes before it has ended.
  Join();
  mDialog.reset();
}

void AsyncModalRunner::SetDialog(std::unique_ptr<ModalWndBase> dialog) {
  mDialog = std::move(dialog);
}

bool AsyncModalRunner::WaitUntilRunning() {
  if (!mStartedEvent || !thread_handle()) return false;
  mRunning = ::WaitForSingleObject(mStartedEvent.get(), INFINITE) == WAIT_OBJECT_0;
  return mRunning;
}

bool AsyncModalRunner::PostQuit() {
  if (!mRunning || mQuitPosted) return mQuitPosted;
  mQuitPosted = ::PostThreadMessageW(thread_id(), WM_QUIT, 0, 0) != FALSE;
  return mQuitPosted;
}

void AsyncModalRunner::Run() {
  // The thread's message queue exists before anyone learns that it runs,
  // so a WM_QUIT posted from then on is never lost.
  MSG msg;
  ::PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  ::SetEvent(mStartedEvent.get());
  if (mDialog) mDialog->Run();
  if (mDelegate) mDelegate->OnThreadWillExit(this);
}

}  // namespace roz_comp
