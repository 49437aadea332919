#include "tests/app/shell/windows/main_window_probes.h"

#include <gtest/gtest.h>

#include "app/pages/code_or_ip_entry.h"
#include "app/pages/mirror_type_select_box.h"
#include "app/pages/not_connected_box.h"
#include "app/pages/page_lookup.h"
#include "app/shell/app_globals.h"
#include "app/shell/basic_form.h"
#include "engine/net/receiver_registry.h"
#include "ui/controls/check_box.h"
#include "ui/controls/comp/menu_wnd.h"
#include "ui/controls/label.h"
#include "ui/core/window.h"

namespace shell_test {

bool ShownInMainWindow(ui::Control* control) {
  if (!control || !g_mainForm) return false;
  ui::Control* top = control;
  for (ui::Control* c = control; c; c = c->GetParent()) {
    if (!c->IsVisible()) return false;
    top = c;
  }
  const RECT pos = control->GetPos();
  return top == g_mainForm->GetRoot() && pos.right - pos.left > 0 && pos.bottom - pos.top > 0;
}

void TypeOnNotConnectedPage(const wchar_t* text) {
  CodeOrIpEntry& entry = g_notConnectedBox->GetEntry();
  entry.SetText(text);
  entry.GetEdit()->SendEvent(ui::kEventReturn);
}

void ConnectByTypedAddress(UiRun& ui, fake::FakeReceiver& receiver) {
  receiver.SetAutoHandshake(fake::HandshakeOptions());
  ASSERT_TRUE(receiver.Start());
  SetReceiverControlPort(receiver.Port());
  ReceiverRegistry::Instance().Clear();
  ASSERT_TRUE(ui.Start(false));
  ASSERT_TRUE(ui.WaitUntil([] { return ShownInMainWindow(g_notConnectedBox); }))
      << "the not-connected page at start";
  ASSERT_TRUE(ui.Run([] { TypeOnNotConnectedPage(L"127.0.0.1"); }));
  ASSERT_TRUE(receiver.WaitForClient(15000)) << "no connection";
  ASSERT_TRUE(ui.WaitUntil([] { return ShownInMainWindow(g_mirrorTypeSelectBox); })) << "the casting page";
}

namespace {

// On the UI thread: a toast's window object, or null.
ui::Window* ToastWindow(HWND toast) {
  return reinterpret_cast<ui::Window*>(GetWindowLongPtrW(toast, GWLP_USERDATA));
}

// On the UI thread: a toast window's text label, or null.
ui::Label* ToastContent(HWND toast) {
  ui::Window* window = ToastWindow(toast);
  return window ? dynamic_cast<ui::Label*>(window->FindControlByName(L"label_content")) : nullptr;
}

// On the UI thread: every toast window, stacked ones and one still fading
// out among them.
template <typename Visit>
void ForEachToast(Visit visit) {
  for (HWND toast = FindWindowExW(nullptr, nullptr, L"UpdateToast", nullptr); toast;
       toast = FindWindowExW(nullptr, toast, L"UpdateToast", nullptr)) {
    visit(toast);
  }
}

}  // namespace

std::vector<std::wstring> ToastTexts(UiRun& ui) {
  std::vector<std::wstring> said;
  ui.Run([&] {
    ForEachToast([&](HWND toast) {
      ui::Label* content = IsWindowVisible(toast) ? ToastContent(toast) : nullptr;
      const RECT box = content ? content->GetPos() : RECT{};
      if (box.right > box.left) said.push_back(content->GetText());
    });
  });
  return said;
}

std::string DescribeToasts(UiRun& ui) {
  std::string said;
  ui.Run([&] {
    ForEachToast([&](HWND toast) {
      ui::Window* window = ToastWindow(toast);
      ui::Label* content = ToastContent(toast);
      const RECT box = content ? content->GetPos() : RECT{};
      said += testing::PrintToString(content ? content->GetText() : std::wstring(L"(no label)")) +
              (IsWindowVisible(toast) ? " shown" : " hidden") +
              (window && window->IsFirstPaintPending() ? ", not painted" : ", painted") + ", box " +
              std::to_string(box.right - box.left) + " x " + std::to_string(box.bottom - box.top) +
              (GetUpdateRect(toast, nullptr, FALSE) ? ", to paint" : ", nothing to paint");
      RECT frame{};
      GetWindowRect(toast, &frame);
      said += ", frame " + std::to_string(frame.right - frame.left) + " x " + std::to_string(frame.bottom - frame.top);
      const DWORD queue = HIWORD(GetQueueStatus(QS_ALLINPUT));
      said += ", queue" + std::string(queue & QS_POSTMESSAGE ? " posted" : "") + (queue & QS_PAINT ? " paint" : "") +
              (queue & QS_INPUT ? " input" : "") + (queue & QS_TIMER ? " timer" : "") +
              (queue & QS_SENDMESSAGE ? " sent" : "") + "; ";
    });
  });
  return said.empty() ? "no toast" : said;
}

std::wstring ToastText(UiRun& ui) {
  const HWND toast = FindWindowW(L"UpdateToast", nullptr);
  if (!toast) return std::wstring();
  std::wstring said;
  ui.Run([&] {
    if (!IsWindow(toast)) return;
    ui::Label* content = ToastContent(toast);
    const RECT box = content ? content->GetPos() : RECT{};
    if (box.right > box.left) said = content->GetText();
  });
  return said;
}

void OpenSettingsMenu() {
  ui::EventArgs args;
  args.mType = ui::kEventClick;
  args.mSender = g_settingsButton;
  g_mainForm->ShowSettingsMenu(&args);
}

ui::Control* SettingsMenuItem(const wchar_t* name) {
  roz_comp::CMenuWnd* menu = g_mainForm ? g_mainForm->menuWindow : nullptr;
  return menu ? menu->FindControlByName(name) : nullptr;
}

bool SettingsMenuChecked(const wchar_t* name) {
  auto* box = dynamic_cast<ui::CheckBox*>(SettingsMenuItem(name));
  return box && box->IsSelected();
}

void ClickSettingsMenuItem(const wchar_t* name) {
  ui::Control* item = SettingsMenuItem(name);
  ASSERT_NE(nullptr, item) << name;
  HWND menu = g_mainForm->menuWindow->GetHWND();
  RECT client = {};
  GetClientRect(menu, &client);
  g_mainForm->menuWindow->GetRootControl()->SetPos(client);  // as the first paint lays it out
  const RECT pos = item->GetPos();
  const LPARAM where = MAKELPARAM((pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2);
  SendMessageW(menu, WM_MOUSEMOVE, 0, where);
  SendMessageW(menu, WM_LBUTTONDOWN, MK_LBUTTON, where);
  SendMessageW(menu, WM_LBUTTONUP, 0, where);
}

}  // namespace shell_test
