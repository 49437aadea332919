// Pump of the UI thread: sleeps in the Windows message queue, dispatches
// window messages, and wakes through a hidden message-only window.
#pragma once

#include <windows.h>

#include <vector>

#include "base/win_message_pump.h"

namespace nbase {

constexpr UINT kPumpWakeMessage = WM_USER + 1;  // 0x401
constexpr int kPumpFilterCode = 0x5001;         // passed to CallMsgFilterW
constexpr wchar_t kPumpWindowClass[] = L"OrbelleMessagePumpWindow";

class WinUIMessagePump : public WinMessagePump {
 public:
  WinUIMessagePump();
  ~WinUIMessagePump() override;

  void Wake() override;
  void SetNextDelayedWake(int64_t delayedRunTime) override;

  // The hidden message-only window that receives wake-ups and the timer.
  HWND message_hwnd() const { return mMessageHwnd; }
  // Elapse of the delayed-work timer for a delay in ms: never below 10 ms,
  // at most 2^32 - 2 ms.
  static UINT TimerElapse(int64_t delayMs);

 protected:
  void PumpLoop() override;
  // Hooks around each dispatched message; no observers in this program.
  virtual void NotifyBeforeMessage(const MSG& msg);
  virtual void NotifyAfterMessage(const MSG& msg);

 private:
  static LRESULT CALLBACK WndProcThunk(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void HandleTimerMessage(UINT_PTR id);
  void RunWorkInModalLoop();
  bool HandleWakeMessage();
  bool DispatchOneMessage(const MSG& msg);
  bool DispatchPlain(const MSG& msg);
  bool DispatchPaint(const MSG& paint);
  // Returns the paints posted back; those that could not be stay in paints.
  static std::vector<MSG> RequeuePaints(std::vector<MSG>* paints);
  static bool InputWaits();
  void WaitForWork();
  void LookForAMissedWake();
  // The timer that stands in for the wake-up in a modal loop while input
  // waits; the delayed work's timer is the pump's address.
  UINT_PTR WorkTimerId() const { return reinterpret_cast<UINT_PTR>(this) + 1; }

  HWND mMessageHwnd = nullptr;
  bool mTakingInput = false;  // input goes before a paint (own loop only)
  // Paints posted back behind input: they go before input when they come
  // again.
  std::vector<MSG> mPaintsDue;
};

}  // namespace nbase
