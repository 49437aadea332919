/*
 * Lets the casting page run in a test without the program around it. A queue stands for the UI
 * thread's task loop, the services record notices instead of showing them, and a hidden host
 * window holds the page. PumpUntil ties these together: it dispatches window messages and runs due
 * tasks on the calling thread, then tests its condition. Tasks posted from other threads therefore
 * run only while the test pumps. Plain coloured windows live on threads of their own and need no
 * pumping by the test.
 */
#include "tests/app/pages/casting/casting_page_fixture.h"

#include "base/string_util.h"
#include "ui/core/box.h"
#include "ui/core/vbox.h"

namespace casting_test {

std::string Narrow(const std::wstring& text) { return nbase::WideToUtf8(text); }

UiQueue& UiQueue::Instance() {
  static UiQueue queue;
  return queue;
}

bool UiQueue::Post(std::function<void()> task, int delayMs) {
  std::lock_guard<std::mutex> hold(mLock);
  // The due time is the key, so the first entry is the next one due, which RunDue relies on.
  mTasks.emplace(std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs),
                 std::move(task));
  return true;
}

// Runs tasks until none is due, including those posted meanwhile. A task that keeps posting itself
// without delay would keep this loop from ending.
int UiQueue::RunDue() {
  int ran = 0;
  for (;;) {
    // The task is moved out under the lock but run after its release, so it may call Post or Clear
    // without a deadlock.
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> hold(mLock);
      if (mTasks.empty() || mTasks.begin()->first > std::chrono::steady_clock::now()) break;
      task = std::move(mTasks.begin()->second);
      mTasks.erase(mTasks.begin());
    }
    task();
    ++ran;
  }
  return ran;
}

void UiQueue::Clear() {
  std::lock_guard<std::mutex> hold(mLock);
  mTasks.clear();
}

bool PumpUntil(const std::function<bool()>& pred, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    UiQueue::Instance().RunDue();
    // Tested after the pumping, so the condition is checked at least once even with a timeout of
    // 0.
    if (pred()) return true;
    // The last test catches a condition that another thread made true just after the check above.
    if (std::chrono::steady_clock::now() > end) return pred();
    ::Sleep(5);
  }
}

void PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

size_t NoticeLog::Toasts(const std::wstring& id) {
  std::lock_guard<std::mutex> hold(lock);
  size_t n = 0;
  for (const auto& t : toasts) n += t == id ? 1 : 0;
  return n;
}

size_t NoticeLog::Tips(const std::wstring& id) {
  std::lock_guard<std::mutex> hold(lock);
  size_t n = 0;
  for (const auto& t : tips) n += t == id ? 1 : 0;
  return n;
}

// The callbacks keep the bare log pointer, so the log must outlive the services and everything
// that holds a copy of them.
CastingPageServices RecordingServices(NoticeLog* log) {
  CastingPageServices s;
  s.postUiTask = [](std::function<void()> task, int delayMs) {
    return UiQueue::Instance().Post(std::move(task), delayMs);
  };
  s.postRepeatedMisc = [](const nbase::WeakCallback<nbase::StdClosure>& task, int periodMs,
                          int times) {
    // Runs on a short-lived thread of its own, like the background thread,
    // and as the repeated task does there: stops once the page's flag
    // expired, and never holds the flag during a run.
    std::thread([task, periodMs, times] {
      // The first run comes after one full period: 100 ms and 3 times give runs at about 100, 200
      // and 300 ms. Expiry is checked after the sleep, so a page that went away during the wait
      // gets no further run.
      for (int i = 0; i < times; ++i) {
        ::Sleep(static_cast<DWORD>(periodMs));
        if (task.Expired()) return;
        task.GetCallable()();
      }
    }).detach();
  };
  s.isDongleMode = [] { return false; };
  s.audioEnabled = [] { return false; };  // no sound server here
  s.manualAcceptShare = [] { return false; };
  s.postMainMessage = [](UINT, WPARAM, LPARAM) {};
  s.showToast = [log](const std::wstring&, const std::wstring& id, bool, int,
                      const std::wstring&) {
    std::lock_guard<std::mutex> hold(log->lock);
    log->toasts.push_back(id);
  };
  s.showTvMirrorTip = [log](const std::wstring& id) {
    std::lock_guard<std::mutex> hold(log->lock);
    log->tips.push_back(id);
  };
  s.showCodePrompt = [log](std::function<void(int, const std::wstring&)> answer) {
    std::lock_guard<std::mutex> hold(log->lock);
    ++log->prompts;
    // The answer is kept, not called, so the test decides when the prompt is answered and with
    // what.
    log->promptAnswer = answer;
  };
  s.showWrongCode = [log] {
    std::lock_guard<std::mutex> hold(log->lock);
    ++log->wrongCode;
  };
  s.showShareRequest = [log](std::function<void(int)> answer) {
    std::lock_guard<std::mutex> hold(log->lock);
    ++log->shareRequests;
    log->shareAnswer = answer;
  };
  s.closeShareRequest = [log] {
    std::lock_guard<std::mutex> hold(log->lock);
    ++log->closedShareRequests;
  };
  s.fileServerBaseAddress = [] { return std::wstring(); };
  // Any nonzero value counts as on.
  s.setVMonitorStatus = [log](int on) {
    std::lock_guard<std::mutex> hold(log->lock);
    (on ? log->vmonitorOn : log->vmonitorOff) += 1;
  };
  s.findVMonitorDevice = [] { return false; };
  s.topologyId = [] { return 1u; };
  // Does nothing, so a test leaves the machine's display layout as it is.
  s.setTopologyExtend = [] {};
  s.displayPathCount = [] { return 1u; };
  return s;
}

namespace {

class HostWindow : public ui::Window {
 public:
  std::wstring GetWndClassName() const override { return L"VzCastingPageTestHost"; }
};

}  // namespace

PageHost::PageHost() : mWindow(std::make_unique<HostWindow>()) {
  mWindow->Create(nullptr, L"casting page host", WS_POPUP, 0, false, RECT{0, 0, 960, 600});
  auto* root = new ui::VBox();
  mWindow->SetRootControl(root);
  mPage = MirrorTypeSelectBox::CreateFromLayout();
  root->Add(mPage);
  // Set before Initialize, so code that reaches the page through this global during set-up finds
  // it.
  g_mirrorTypeSelectBox = mPage;
  mPage->Initialize();
  Arrange();
}

PageHost::~PageHost() {
  // The window is destroyed while its object still exists, since destruction sends messages to it.
  // The queue is cleared last, so tasks left by this page cannot run in the next test's pumping.
  HWND hwnd = mWindow->GetHWND();
  if (hwnd) ::DestroyWindow(hwnd);
  mWindow.reset();
  UiQueue::Instance().Clear();
}

void PageHost::Arrange() {
  if (ui::Box* root = mWindow->GetRootControl()) root->SetPos(RECT{0, 0, 960, 600});
}

ui::Control* PageHost::Find(const std::wstring& name) const {
  return mWindow->FindChildByName(nullptr, name);
}

void PageHost::Click(const std::wstring& name) {
  // Sends the event straight to the control without mouse input; an unknown name does nothing.
  if (ui::Control* control = Find(name)) control->SendEvent(ui::kEventClick);
}

bool PageHost::Visible(const std::wstring& name) const {
  ui::Control* control = Find(name);
  // A missing control also reads as not visible, so a false result does not prove that the control
  // exists.
  return control && control->IsVisible();
}

bool PageHost::Enabled(const std::wstring& name) const {
  ui::Control* control = Find(name);
  return control && control->IsEnabled();
}

namespace {

constexpr wchar_t kTestWindowClass[] = L"VzCastingTestWindow";

void RegisterTestWindowClass() {
  // The static initialiser runs once even when several threads get here, and registering the same
  // class name again would fail.
  static bool done = [] {
    WNDCLASSW wc = {};
    // The default procedure serves during creation; the constructor switches to WndProc once the
    // colour is stored.
    wc.lpfnWndProc = &DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kTestWindowClass;
    wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    return ::RegisterClassW(&wc) != 0;
  }();
  (void)done;
}

}  // namespace

LRESULT CALLBACK TestWindow::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const COLORREF colour = static_cast<COLORREF>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(hwnd, &ps);
      HBRUSH brush = ::CreateSolidBrush(colour);
      RECT rect;
      ::GetClientRect(hwnd, &rect);
      ::FillRect(dc, &rect, brush);
      ::DeleteObject(brush);
      ::EndPaint(hwnd, &ps);
      return 0;
    }
    // Fills the device context handed over in wParam, so a capture that asks the window to print
    // itself gets the same colour as the screen.
    case WM_PRINTCLIENT: {
      HBRUSH brush = ::CreateSolidBrush(colour);
      RECT rect;
      ::GetClientRect(hwnd, &rect);
      ::FillRect(reinterpret_cast<HDC>(wParam), &rect, brush);
      ::DeleteObject(brush);
      return 0;
    }
    case WM_CLOSE:
      ::DestroyWindow(hwnd);
      return 0;
    // Ends the GetMessage loop of the window's own thread, which Close waits for.
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

TestWindow::TestWindow(const std::wstring& title, int x, int y, int width, int height,
                       COLORREF colour, DWORD exStyle, bool visible) {
  RegisterTestWindowClass();
  HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Windows delivers a window's messages to the thread that created it, so this thread both
  // creates the window and pumps for it.
  mThread = std::thread([this, title, x, y, width, height, colour, exStyle, visible, ready] {
    mThreadId = ::GetCurrentThreadId();
    HWND hwnd = ::CreateWindowExW(exStyle, kTestWindowClass, title.c_str(), WS_POPUP, x, y, width,
                                  height, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (hwnd) {
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
      ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TestWindow::WndProc));
      // Shown without activation, so the window does not take the focus from the one in use.
      if (visible) ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
      ::UpdateWindow(hwnd);
    }
    // Stored before the event is set, so the constructor's caller sees the handle. It is null if
    // creation failed, and the thread then ends.
    mHwnd = hwnd;
    ::SetEvent(ready);
    if (!hwnd) return;
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  });
  ::WaitForSingleObject(ready, 10000);
  ::CloseHandle(ready);
}

void TestWindow::Close() {
  // The exchange lets only one call post the message, so the destructor may follow an explicit
  // Close.
  HWND hwnd = mHwnd.exchange(nullptr);
  // Posted because a window can be destroyed only by its own thread. WM_CLOSE leads to
  // DestroyWindow, WM_DESTROY and the quit message, after which the join returns.
  if (hwnd) ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
  if (mThread.joinable()) mThread.join();
}

TestWindow::~TestWindow() { Close(); }

}  // namespace casting_test
