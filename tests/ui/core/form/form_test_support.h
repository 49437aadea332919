// Forms for the form-base tests: a test form over fixture layouts (with the
// control set's buttons), a stand-in for text input, and message pumping.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/core/box.h"
#include "ui/core/control.h"
#include "ui/core/rich_edit_kind.h"
#include "ui/core/window_impl_base.h"

namespace ui::test {

// Folder of this executable's fixtures, with a trailing separator.
std::wstring FormFixtures();

class FakeEdit : public Control, public RichEditKind {
 public:
  bool IsWantTab() const override { return false; }
};

// A form over forms\<file>; it records its system commands (swallowing
// minimise, maximise and restore) and can refuse to close.
class TestForm : public WindowImplBase {
 public:
  TestForm(const std::wstring& file, bool* destroyed) : mFile(file), mDestroyed(destroyed) {}
  ~TestForm() override {
    if (mDestroyed) *mDestroyed = true;
  }

  std::wstring GetWndClassName() const override { return L"VzTestForm"; }
  std::wstring GetLayoutFolder() override { return L"forms"; }
  std::wstring GetLayoutFile() override { return mFile; }
  void InitWindow() override { ++mInitCount; }
  Control* CreateCustomControl(const std::wstring& name) override {
    if (name == L"FakeEdit") return new FakeEdit();
    return nullptr;
  }
  LRESULT OnClose(UINT, WPARAM wParam, LPARAM, bool& handled) override {
    mCloseResults.push_back(wParam);
    handled = mRefuseClose;
    return 0;
  }
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_SYSCOMMAND) {
      const WPARAM command = wParam & 0xFFF0;
      mSysCommands.push_back(command);
      if (command == SC_MINIMIZE || command == SC_MAXIMIZE || command == SC_RESTORE) return 0;
    }
    return WindowImplBase::HandleMessage(message, wParam, lParam);
  }

  // Lays the tree out over the client area now (as the first paint would).
  void LayOut() {
    RECT client = {0, 0, 0, 0};
    ::GetClientRect(GetHWND(), &client);
    if (GetRootControl()) GetRootControl()->SetPos(client);
  }

  int mInitCount = 0;
  bool mRefuseClose = false;
  std::vector<WPARAM> mCloseResults;
  std::vector<WPARAM> mSysCommands;

 private:
  std::wstring mFile;
  bool* mDestroyed;
};

// Makes a form and its native window (not layered, with a sizing frame so
// that the system applies the size limits); null when Create failed, which
// has deleted the form.
inline TestForm* CreateTestForm(const std::wstring& file, bool* destroyed,
                                const RECT& rect = RECT{0, 0, 0, 0}) {
  auto* form = new TestForm(file, destroyed);
  if (!form->Create(nullptr, L"form", WS_POPUP | WS_THICKFRAME, 0, false, rect)) return nullptr;
  return form;
}

// Dispatches messages until done() or the time limit (generous: the machine
// may be loaded).
inline bool PumpUntil(const std::function<bool()>& done, DWORD limitMs = 10000) {
  const DWORD start = ::GetTickCount();
  while (!done()) {
    if (::GetTickCount() - start > limitMs) return false;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

// Records what a form shows when its layout cannot be built.
class ScopedErrorRecorder {
 public:
  ScopedErrorRecorder() {
    WindowImplBase::SetLayoutErrorPresenter(
        [this](const std::wstring& text, const std::wstring& caption) {
          mTexts.push_back(text);
          mCaptions.push_back(caption);
        });
  }
  // Back to the silent presenter of the test run, never the message box.
  ~ScopedErrorRecorder() {
    WindowImplBase::SetLayoutErrorPresenter([](const std::wstring&, const std::wstring&) {});
  }
  ScopedErrorRecorder(const ScopedErrorRecorder&) = delete;
  ScopedErrorRecorder& operator=(const ScopedErrorRecorder&) = delete;

  std::vector<std::wstring> mTexts;
  std::vector<std::wstring> mCaptions;
};

}  // namespace ui::test
