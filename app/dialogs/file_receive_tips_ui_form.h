// The prompt for files the receiver offers: who offers how many files,
// Accept or Refuse, and a countdown that refuses by itself after ten
// seconds. Made with new; it deletes itself with its window. UI thread.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/weak_callback.h"
#include "ui/core/window_impl_base.h"

// The button that ended the last prompt (1 pressed, 0 not).
extern uint8_t clickedAccept;
extern uint8_t clickedRefuse;

class FileReceiveTipsUIForm : public ui::WindowImplBase {
 public:
  static constexpr int kCountdownSeconds = 10;

  FileReceiveTipsUIForm(int fileCount, const std::wstring& senderName);
  ~FileReceiveTipsUIForm() override;

  std::wstring GetWndClassName() const override { return L"FileReceiveTipsUIForm"; }
  void InitWindow() override;
  LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  std::wstring GetLayoutFolder() override { return L"msg"; }
  std::wstring GetLayoutFile() override { return mLayoutFile; }
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Shows the prompt modal over |owner| and returns once it is closed: true
  // only when Accept was pressed. The form is gone when this returns. The
  // answer is the form's own, so a prompt opened inside another's modal
  // loop cannot hand its answer to the other one.
  bool ShowModalWithCountdown(HWND owner);
  // One second of the countdown: the title shows the seconds left, and the
  // prompt closes as refused when they are used up.
  void OnCountdownTick();
  int Countdown() const { return mCountdown; }

  // Whether a prompt is open now (a second offer meanwhile is refused).
  static bool IsOpen();
  // Milliseconds per countdown step (1000; tests shorten it).
  static void SetTickIntervalMs(int ms);

 private:
  void SetTitle();

  // The prompt is shown from inside a task of the UI thread (the offer is
  // posted there), and a modal loop entered from a task runs no further
  // tasks: a countdown posted as tasks to the UI thread would never tick.
  // Its steps are timed on the misc thread and reach the form as a window
  // message, which the modal loop dispatches.
  static constexpr UINT kCountdownTickMessage = WM_APP + 0x151;

  int mFileCount;
  std::wstring mSenderName;
  int mCountdown = kCountdownSeconds;
  std::wstring mLayoutFile = L"FileReceiveTipsUIForm.xml";
  std::shared_ptr<bool> mAccepted = std::make_shared<bool>(false);
  // Expires with the form: the misc thread's steps then post nothing.
  nbase::WeakCallbackFlag mCountdownFlag;
};

// The sender's name the prompt shows: the receiver name the dongle reported
// (UTF-8, at most 64 characters) when there is one, else the whole name the
// discovered receiver at |peer| gave, else |peer| as dotted text.
std::wstring FileShareSenderName(const std::string& dongleReceiverName, const sockaddr_in& peer);
