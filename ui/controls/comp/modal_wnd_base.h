// A dialog that runs its own modal loop, to be run on a thread of its own
// by roz_comp::AsyncModalRunnerManager so that the UI thread's loop goes on.
#pragma once

class ModalWndBase {
 public:
  // Runs the dialog to its end, blocking the calling thread. A WM_QUIT
  // posted to that thread is to end it.
  virtual void Run() = 0;
  virtual ~ModalWndBase() = default;
};
