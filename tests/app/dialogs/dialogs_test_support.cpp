#include "tests/app/dialogs/dialogs_test_support.h"

#include "ui/controls/button.h"
#include "ui/controls/label.h"

namespace dialogs_test {

OwnerWindow::OwnerWindow() {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = ::DefWindowProcW;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"VzDialogTestOwner";
  ::RegisterClassW(&windowClass);  // fails harmlessly after the first time
  mHwnd = ::CreateWindowExW(0, windowClass.lpszClassName, L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                            100, 100, 600, 400, nullptr, nullptr, windowClass.hInstance, nullptr);
}

OwnerWindow::~OwnerWindow() {
  if (mHwnd) ::DestroyWindow(mHwnd);
}

HWND MakeMessageWindow(const wchar_t* className, WNDPROC proc) {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = proc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = className;
  ::RegisterClassW(&windowClass);  // fails harmlessly after the first time
  return ::CreateWindowExW(0, className, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           windowClass.hInstance, nullptr);
}

std::wstring TextOf(ui::Control* control) {
  if (auto* label = dynamic_cast<ui::Label*>(control)) return label->GetText();
  if (auto* box = dynamic_cast<ui::LabelBox*>(control)) return box->GetText();
  return std::wstring();
}

std::wstring FontOf(ui::Control* control) {
  if (auto* label = dynamic_cast<ui::Label*>(control)) return label->GetFont();
  return std::wstring();
}

void Click(ui::Control* control) {
  if (control) control->SendEvent(ui::kEventClick);
}

}  // namespace dialogs_test
