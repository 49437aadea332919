// Shared set-up of the casting page tests: the UI library started on the
// staged skin, a stand-in for the UI thread's task queue (run by the test
// thread while it pumps), a host window holding the page, recorded notices,
// and titled test windows for the window list.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/pages/casting_page_services.h"
#include "app/pages/mirror_type_select_box.h"
#include "ui/core/window.h"

namespace casting_test {

std::string Narrow(const std::wstring& text);

// Tasks posted to "the UI thread": run by Pump on the test thread.
class UiQueue {
 public:
  static UiQueue& Instance();
  bool Post(std::function<void()> task, int delayMs);
  // Runs the tasks that are due; returns how many ran.
  int RunDue();
  void Clear();

 private:
  std::mutex mLock;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> mTasks;
};

// Dispatches window messages and runs due UI tasks until pred holds or the
// time is up; returns pred's last value.
bool PumpUntil(const std::function<bool()>& pred, int timeoutMs);
// Pumps for a while regardless.
void PumpFor(int ms);

// What the page asked of the notices and other windows.
struct NoticeLog {
  std::mutex lock;
  std::vector<std::wstring> toasts;  // text ids
  std::vector<std::wstring> tips;
  int wrongCode = 0;
  int prompts = 0;
  std::function<void(int, const std::wstring&)> promptAnswer;
  int shareRequests = 0;
  std::function<void(int)> shareAnswer;
  int closedShareRequests = 0;
  int vmonitorOff = 0;
  int vmonitorOn = 0;
  std::vector<std::wstring> filePushWindows;
  size_t Toasts(const std::wstring& id);
  size_t Tips(const std::wstring& id);
};

// Services recording into a fresh log; the test may adjust the returned
// copy and install it again with SetCastingPageServices.
CastingPageServices RecordingServices(NoticeLog* log);

// A plain window holding the page at 960 x 600, hidden unless asked.
class PageHost {
 public:
  PageHost();
  ~PageHost();
  MirrorTypeSelectBox* page() const { return mPage; }
  ui::Window* window() const { return mWindow.get(); }
  ui::Control* Find(const std::wstring& name) const;
  // Clicks a control (the event a mouse click ends in).
  void Click(const std::wstring& name);
  bool Visible(const std::wstring& name) const;
  bool Enabled(const std::wstring& name) const;
  // Lays the tree out at the window's size.
  void Arrange();

 private:
  std::unique_ptr<ui::Window> mWindow;
  MirrorTypeSelectBox* mPage = nullptr;
};

// A titled top-level window of a given size and colour on a thread of its
// own; it paints the colour on WM_PAINT and WM_PRINTCLIENT.
class TestWindow {
 public:
  TestWindow(const std::wstring& title, int x, int y, int width, int height, COLORREF colour,
             DWORD exStyle = 0, bool visible = true);
  ~TestWindow();
  HWND hwnd() const { return mHwnd.load(); }
  void Close();

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  std::atomic<HWND> mHwnd{nullptr};
  std::thread mThread;
  DWORD mThreadId = 0;
};

}  // namespace casting_test
