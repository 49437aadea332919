/*
 * Runs a real popup window with an EditForm, feeds it input and reads its painted pixels back.
 * Keys and characters are sent straight to the window procedure, so they are handled when the call
 * returns; timers and posted messages run only while PumpPending or PumpUntil is at work. Held
 * modifiers live in globals that ScopedModifiers sets and FakeKeyState reports to the edits. The
 * clipboard helpers use the system clipboard, which other programs share.
 */
#include "tests/ui/controls/rich_edit/rich_edit_test_support.h"

#include <gtest/gtest.h>

#include <array>

#include "ui/core/render_context.h"

namespace ui::test {

namespace {

// The modifiers the edits see while a ScopedModifiers lives.
bool g_shift = false;
bool g_ctrl = false;
bool g_tab = false;

// Follows the convention of GetKeyState: the high bit means down. Left and right variants such as
// VK_LSHIFT are reported as up.
SHORT WINAPI FakeKeyState(int key) {
  const bool down = (key == VK_SHIFT && g_shift) || (key == VK_CONTROL && g_ctrl) ||
                    (key == VK_TAB && g_tab);
  return down ? static_cast<SHORT>(0x8000) : 0;
}

}  // namespace

ScopedEditForm::ScopedEditForm(const std::wstring& file) {
  auto* form = new EditForm(file);
  // The presenter captures this object, so it is replaced right after Create and cannot be called
  // once the object is gone.
  WindowImplBase::SetLayoutErrorPresenter(
      [this](const std::wstring& text, const std::wstring&) { mFailure += text; });
  mHwnd = form->Create(nullptr, L"edit form", WS_POPUP | WS_VISIBLE, 0, false,
                       RECT{0, 0, 420, 480});
  // The error is read before the next calls can overwrite it.
  const DWORD error = ::GetLastError();
  WindowImplBase::SetLayoutErrorPresenter([](const std::wstring&, const std::wstring&) {});
  if (!mHwnd) {
    // Create has deleted the form.
    mFailure += L" window not created, error " + std::to_wstring(error);
    return;
  }
  mForm = form;
  mForm->ShowWindow(true, true);
  RECT client = {0, 0, 0, 0};
  ::GetClientRect(mHwnd, &client);
  if (mForm->GetRootControl()) mForm->GetRootControl()->SetPos(client);
  PumpPending();
}

ScopedEditForm::~ScopedEditForm() {
  // A test may have closed the window already, so the handle is checked before it is destroyed.
  if (mHwnd && ::IsWindow(mHwnd)) ::DestroyWindow(mHwnd);
  PumpPending();
}

void ScopedEditForm::Focus(RichEdit* edit) {
  mForm->SetFocusControl(edit);
}

void ScopedEditForm::Type(const std::wstring& text) {
  for (wchar_t c : text) ::SendMessageW(mHwnd, WM_CHAR, c, 1);
}

// In the lParam, 1 is a repeat count of one, and the top two bits of 0xC0000001 mark a key that
// was down and is now released. No WM_CHAR follows, as these messages skip TranslateMessage.
void ScopedEditForm::Key(WPARAM key) {
  ::SendMessageW(mHwnd, WM_KEYDOWN, key, 1);
  ::SendMessageW(mHwnd, WM_KEYUP, key, 0xC0000001);
}

void ScopedEditForm::KeyWith(WPARAM key, bool shift, bool ctrl) {
  ScopedModifiers held(shift, ctrl);
  Key(key);
}

// UpdateWindow sends WM_PAINT at once, but only if part of the window is invalid, so the
// invalidation comes first.
void ScopedEditForm::PaintNow() {
  ::InvalidateRect(mHwnd, nullptr, FALSE);
  ::UpdateWindow(mHwnd);
}

uint32_t ScopedEditForm::PixelAt(int x, int y) {
  IRenderContext* render = mForm->GetRenderContext();
  if (!render || x < 0 || y < 0 || x >= render->GetWidth() || y >= render->GetHeight()) return 0;
  const auto* bits = static_cast<const uint32_t*>(render->GetBits());
  // Rows lie one after another without padding: in a bitmap 420 wide, the pixel at x 5, y 2 is
  // element 845.
  return bits[static_cast<size_t>(y) * render->GetWidth() + x];
}

int ScopedEditForm::CountPixels(const RECT& rect, uint32_t argb) {
  // Text is anti-aliased: a pixel counts when the colour's strongest channel
  // dominates it as it dominates the colour.
  auto channels = [](uint32_t c) {
    return std::array<int, 3>{static_cast<int>((c >> 16) & 0xFF),
                              static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF)};
  };
  const std::array<int, 3> want = channels(argb);
  int strongest = 0;
  for (int i = 1; i < 3; ++i) {
    if (want[i] > want[strongest]) strongest = i;
  }
  int count = 0;
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) {
      const std::array<int, 3> got = channels(PixelAt(x, y));
      // For pure red, a pixel of 200, 100, 100 counts: red reaches 96 and leads by 100. One of
      // 255, 200, 200 leads by only 55 and does not. The wanted colour therefore needs one clearly
      // strongest channel; grey has none.
      bool dominant = got[strongest] >= 96;
      for (int i = 0; i < 3; ++i) {
        if (i != strongest && got[strongest] - got[i] < 64) dominant = false;
      }
      if (dominant) ++count;
    }
  }
  return count;
}

void PumpPending() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

bool PumpUntil(const std::function<bool()>& done, DWORD limitMs) {
  const DWORD start = ::GetTickCount();
  // The condition is tested before the time, so one that already holds succeeds without pumping.
  while (!done()) {
    // The unsigned difference stays right when the tick count wraps round to zero.
    if (::GetTickCount() - start > limitMs) return false;
    PumpPending();
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

// Key state is faked on two routes, the functions RichEdit calls and the thread's keyboard table,
// so code reading either one sees the same modifiers.
ScopedModifiers::ScopedModifiers(bool shift, bool ctrl, bool tab) {
  g_shift = shift;
  g_ctrl = ctrl;
  g_tab = tab;
  RichEdit::SetKeyStateFunctions(KeyStateFunctions{&FakeKeyState, &FakeKeyState});
  ::GetKeyboardState(mSaved);
  BYTE state[256];
  ::memcpy(state, mSaved, sizeof(state));
  state[VK_SHIFT] = shift ? 0x80 : 0;
  state[VK_LSHIFT] = shift ? 0x80 : 0;
  state[VK_CONTROL] = ctrl ? 0x80 : 0;
  state[VK_LCONTROL] = ctrl ? 0x80 : 0;
  state[VK_TAB] = tab ? 0x80 : 0;
  ::SetKeyboardState(state);
}

// Everything goes back to released, not to the state of an outer instance, so two of these must
// not be nested.
ScopedModifiers::~ScopedModifiers() {
  ::SetKeyboardState(mSaved);
  RichEdit::SetKeyStateFunctions(KeyStateFunctions{});
  g_shift = g_ctrl = g_tab = false;
}

bool SetClipboardText(const std::wstring& text) {
  if (!::OpenClipboard(nullptr)) return false;
  ::EmptyClipboard();
  // The terminating zero is part of the clipboard format: "abc" takes 4 units, 8 bytes.
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
  bool ok = false;
  if (memory) {
    if (void* target = ::GlobalLock(memory)) {
      ::memcpy(target, text.c_str(), bytes);
      ::GlobalUnlock(memory);
      ok = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    }
    // After a successful SetClipboardData the system owns the memory, so it is freed here only on
    // failure.
    if (!ok) ::GlobalFree(memory);
  }
  ::CloseClipboard();
  return ok;
}

std::wstring GetClipboardText() {
  std::wstring text;
  // An empty result can mean that the clipboard could not be opened as well as that it holds no
  // text.
  if (!::OpenClipboard(nullptr)) return text;
  if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(::GlobalLock(data))) {
      // The text is copied while the block is locked; the handle stays the clipboard's and is not
      // freed.
      text = chars;
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return text;
}

}  // namespace ui::test
