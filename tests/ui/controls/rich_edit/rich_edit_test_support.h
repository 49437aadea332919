// Helpers of the rich edit tests: a form over a fixture layout, message
// pumping, pressed modifier keys and reads of the form's back buffer.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/controls/rich_edit.h"
#include "ui/core/window_impl_base.h"

namespace ui::test {

// Folder of this executable's fixtures, with a trailing separator.
std::wstring RichEditFixtures();

// Colours of the fixtures.
constexpr uint32_t kPromptArgb = 0xFFFF0000u;  // "promptRed"
constexpr uint32_t kTextArgb = 0xFF0000FFu;    // "textBlue"
constexpr uint32_t kGrayArgb = 0xFF00FF00u;    // "disabledGreen"

// A shown, not layered form over forms\<file>.
class EditForm : public WindowImplBase {
 public:
  explicit EditForm(const std::wstring& file) : mFile(file) {}

  std::wstring GetWndClassName() const override { return L"VzRichEditTestForm"; }
  std::wstring GetLayoutFolder() override { return L"forms"; }
  std::wstring GetLayoutFile() override { return mFile; }

  RichEdit* Edit(const wchar_t* name) {
    return dynamic_cast<RichEdit*>(FindControlByName(name));
  }

 private:
  std::wstring mFile;
};

// Owns one form for a test: created, shown and laid out; destroyed at the end.
class ScopedEditForm {
 public:
  explicit ScopedEditForm(const std::wstring& file);
  ~ScopedEditForm();
  ScopedEditForm(const ScopedEditForm&) = delete;
  ScopedEditForm& operator=(const ScopedEditForm&) = delete;

  EditForm* operator->() const { return mForm; }
  EditForm* get() const { return mForm; }
  HWND hwnd() const { return mHwnd; }
  // Why the form could not be made (empty when it was).
  const std::wstring& failure() const { return mFailure; }

  // Focuses the edit as a click would.
  void Focus(RichEdit* edit);
  // Types the text as WM_CHAR messages through the window.
  void Type(const std::wstring& text);
  void Key(WPARAM key);
  // A key pressed while Shift and / or Ctrl are held.
  void KeyWith(WPARAM key, bool shift, bool ctrl);
  // Paints the window now and returns the back buffer's pixel (ARGB).
  void PaintNow();
  uint32_t PixelAt(int x, int y);
  // Pixels of rect (client coordinates) tinted like argb (its strongest
  // channel dominates them), so anti-aliased text counts.
  int CountPixels(const RECT& rect, uint32_t argb);

 private:
  EditForm* mForm = nullptr;
  HWND mHwnd = nullptr;
  std::wstring mFailure;
};

// Tests over one edits.xml form: edits by name and event counters.
class EditFormTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(mForm.get(), nullptr) << mForm.failure().c_str(); }

  RichEdit* Edit(const wchar_t* name) {
    RichEdit* edit = mForm->Edit(name);
    EXPECT_NE(edit, nullptr) << name;
    return edit;
  }

  // A counter of the events of a type the edit raises.
  int* Count(RichEdit* edit, EventType type) {
    mCounts.push_back(std::make_unique<int>(0));
    int* counter = mCounts.back().get();
    edit->AddEventHandler(type, [counter](EventArgs*) {
      ++*counter;
      return true;
    });
    return counter;
  }

  ScopedEditForm mForm{L"edits.xml"};
  std::vector<std::unique_ptr<int>> mCounts;
};

// Dispatches messages until done() or the (generous) limit.
bool PumpUntil(const std::function<bool()>& done, DWORD limitMs = 10000);
// Dispatches what is queued now.
void PumpPending();

// While alive, the edits read Shift, Ctrl and Tab as given; the thread's
// key state (read by the text services themselves) is set to match.
class ScopedModifiers {
 public:
  ScopedModifiers(bool shift, bool ctrl, bool tab = false);
  ~ScopedModifiers();
  ScopedModifiers(const ScopedModifiers&) = delete;
  ScopedModifiers& operator=(const ScopedModifiers&) = delete;

 private:
  BYTE mSaved[256] = {};
};

// Puts text on the clipboard (CF_UNICODETEXT); reads it back.
bool SetClipboardText(const std::wstring& text);
std::wstring GetClipboardText();

}  // namespace ui::test
