// The thread that runs one modal dialog (ModalWndBase) and then tells its
// delegate that the dialog has ended. Made, started and destroyed by
// roz_comp::AsyncModalRunnerManager on the UI thread.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

#include "base/thread.h"
#include "ui/controls/comp/modal_wnd_base.h"

namespace roz_comp {

class AsyncModalRunner : public nbase::Thread {
 public:
  class Delegate {
   public:
    // On the runner's thread, after the dialog returned; the runner's last
    // use of itself comes before this call.
    virtual void OnThreadWillExit(AsyncModalRunner* runner) = 0;

   protected:
    ~Delegate() = default;
  };

  // delegate: not owned, may be null.
  explicit AsyncModalRunner(Delegate* delegate);
  // Ends a running dialog (WM_QUIT once), waits for the thread, then
  // deletes the dialog. The wait has no time-out: the dialog's loop must
  // end on WM_QUIT.
  ~AsyncModalRunner() override;

  // Takes the dialog to run, deleting one held before. Before Start only.
  void SetDialog(std::unique_ptr<ModalWndBase> dialog);
  // After a successful Start: waits without time-out until the thread runs;
  // true when it does.
  bool WaitUntilRunning();
  // Posts WM_QUIT to a running thread, once; true when it has been posted.
  bool PostQuit();

  bool IsRunning() const { return mRunning; }
  bool IsQuitPosted() const { return mQuitPosted; }

 protected:
  // Signals the started event, runs the dialog, then tells the delegate.
  void Run() override;

 private:
  struct HandleCloser {
    void operator()(HANDLE handle) const {
      if (handle) ::CloseHandle(handle);
    }
  };
  using ScopedEvent = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

  bool mRunning = false;
  bool mQuitPosted = false;
  Delegate* mDelegate = nullptr;  // not owned
  ScopedEvent mStartedEvent;      // manual reset
  std::unique_ptr<ModalWndBase> mDialog;
};

}  // namespace roz_comp
