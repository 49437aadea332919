#include "app/shell/app_globals.h"

#include <process.h>

#include <memory>
#include <utility>

#include "base/init_order.h"
#include "base/thread_registry.h"
#include "base/weak_callback.h"
#include "engine/net/screen_code_map.h"
#include "ui/core/window.h"

HINSTANCE g_hInstance = nullptr;
int32_t g_uiLanguage = 0;
BasicForm* g_mainForm = nullptr;
int32_t g_resolutionChoice = 0;
int32_t g_zadeReminderChoice = 0;
std::wstring g_resolutionLabelTextId VZ_INIT_SHELL = L"STRID_RESOLUTION_DEFAULT";
std::wstring g_zadeLabelTextId VZ_INIT_SHELL = L"STRID_ZADE_DEFAULT";

std::atomic<HWND> g_mainHwnd{nullptr};
std::atomic<HWND> g_basicFormHwnd{nullptr};
std::atomic<HWND> g_softFormHwnd{nullptr};
std::atomic<HWND> g_hidFormHwnd{nullptr};
DuiHIDForm* g_hidForm = nullptr;

std::atomic<uint8_t>& g_strictCodeCheck = g_screenCodeCheck;

std::wstring g_fileShareFolder VZ_INIT_SHELL;
std::wstring g_downloadFolder VZ_INIT_SHELL;
std::wstring g_localAppFolder VZ_INIT_SHELL;
std::wstring g_productName VZ_INIT_SHELL;

namespace {

struct DelayedClose {
  nbase::WeakCallback<nbase::StdClosure> close;
  DWORD delayMs = 0;
};

unsigned __stdcall DelayedCloseThread(void* param) {
  std::unique_ptr<DelayedClose> job(static_cast<DelayedClose*>(param));
  Sleep(job->delayMs);
  // The weak callback runs on the UI thread, where the window's flag lives:
  // a window destroyed meanwhile is not touched. After the UI thread has
  // left its loop the post is refused and nothing happens.
  nbase::ThreadRegistry::PostTask(kThreadMain, std::move(job->close));
  return 0;
}

}  // namespace

void CloseWindowAfterDelayMs(ui::Window* window, DWORD delayMs) {
  if (!window) return;
  // The weak flag is taken here, on the window's own thread.
  auto job = std::make_unique<DelayedClose>();
  job->close = window->ToWeakCallback(nbase::StdClosure([window]() { window->Close(1); }));
  job->delayMs = delayMs;
  uintptr_t thread = _beginthreadex(nullptr, 0, DelayedCloseThread, job.get(), 0, nullptr);
  if (thread == 0) return;  // job freed here; the notice stays open
  job.release();
  CloseHandle(reinterpret_cast<HANDLE>(thread));
}

HANDLE UiClosingEvent() {
  static HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

void SignalUiClosing() { SetEvent(UiClosingEvent()); }

void RunOnUiAndWait(std::function<void()> task) {
  // On the UI thread itself a posted task could only run after this wait.
  if (nbase::ThreadRegistry::CurrentRegisteredId() == kThreadMain) {
    task();
    return;
  }
  auto done = std::shared_ptr<void>(CreateEventW(nullptr, TRUE, FALSE, nullptr), CloseHandle);
  if (!done.get()) return;
  if (!nbase::ThreadRegistry::PostTask(kThreadMain, [task, done]() {
        task();
        SetEvent(done.get());
      })) {
    return;
  }
  HANDLE handles[2] = {done.get(), UiClosingEvent()};
  WaitForMultipleObjects(2, handles, FALSE, INFINITE);
}

void CloseWindowAfterDelay(ui::Window* window) { CloseWindowAfterDelayMs(window, 3000); }
