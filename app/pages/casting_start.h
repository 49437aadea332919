// State of the casting page's starts and stops, shared between the UI thread
// and the software-mode start thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>

#include "base/weak_callback.h"

class MirrorTypeSelectBox;

// One software-mode start: its own event (manual reset) and cancel mark.
// Held by the page while pending and by its thread while it runs, so an
// ended start can never be confused with the next one.
struct CastingStart {
  explicit CastingStart(bool requested);
  ~CastingStart();
  CastingStart(const CastingStart&) = delete;
  CastingStart& operator=(const CastingStart&) = delete;

  void Wake();
  // Ends the start: the thread starts nothing afterwards and stops waiting.
  void Cancel();

  const bool receiverRequested;
  HANDLE event;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> startNow{false};  // the code check or the answer allows the start
  std::atomic<bool> lowered{false};   // this start lowered StartFinish
  MirrorTypeSelectBox* page = nullptr;
  std::weak_ptr<nbase::WeakFlag> pageAlive;
};

// The thread procedure of a software-mode start.
void RunCastingStart(std::shared_ptr<CastingStart> start);

// Idle and connected: the sound switch from the main window, then the
// engine's start. False when nothing was started.
bool StartRecordIfConnected();

// False while a software-mode start is between its check and its end.
extern std::atomic<bool> StartFinish;
// False while a software-mode stop runs.
extern std::atomic<bool> StopFinish;
// Guard of the dongle-mode start and stop.
extern std::atomic<bool> g_dongleStartStopIdle;
// Set by the software-mode main window when the receiver announces a code
// that no entered code covers; a correct answer then only remembers it.
extern std::atomic<bool> g_receiverCodePromptShown;
