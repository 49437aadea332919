// The receiver's request to see this PC's screen, in the network mode with
// the presenter's consent asked: the invitation names the receiver by the
// whole name its discovery reply gave, cut with an ellipsis where the
// title's room ends, and a refusal tells the receiver.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <string>

#include "app/dialogs/notice_support.h"
#include "app/shell/app_globals.h"
#include "app/shell/basic_form.h"
#include "base/string_util.h"
#include "engine/media/record_manager.h"
#include "engine/net/message_type.h"
#include "engine/net/receiver_registry.h"
#include "tests/app/shell/windows/main_window_probes.h"
#include "tests/app/shell/windows/shell_window_harness.h"
#include "tests/support/fake_receiver.h"
#include "ui/controls/label.h"
#include "ui/core/window.h"

namespace {

using shell_test::UiRun;
using shell_test::WaitFor;

// Longer than the 40-character record discovery keeps for the wire, and
// than the title's two lines hold beside the sentence.
const std::wstring kLongReceiverName =
    L"Meeting Room Display, fourth floor, east wing, next to the kitchen of building B";

// The invitation's form, once its window is there (UI thread).
ui::Window* Invitation() {
  const HWND hwnd = FindWindowW(L"ShareTipsUIForm", nullptr);
  return hwnd ? reinterpret_cast<ui::Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) : nullptr;
}

TEST(CastInvitation, NamesTheReceiverByItsWholeNameCutToTheTitlesRoom) {
  fake::FakeReceiver receiver;
  UiRun ui;
  ASSERT_NO_FATAL_FAILURE(shell_test::ConnectByTypedAddress(ui, receiver));

  // Its discovery reply arrives: the record cut where the wire cuts it,
  // the whole name beside it.
  ReceiverInfo listed;
  listed.address = recordManager.tvClient.Peer();
  listed.lastSeen = ReceiverRegistry::Instance().Now();
  wcsncpy(listed.name, kLongReceiverName.c_str(), _countof(listed.name) - 1);
  wcsncpy(listed.longName, kLongReceiverName.c_str(), _countof(listed.longName) - 1);
  ReceiverRegistry::Instance().Update(&listed);

  ASSERT_TRUE(ui.Run([] { g_mainForm->manualAcceptShare = 1; }));
  ASSERT_TRUE(receiver.Send(TYPE_TV_ASK_MIRROR, {}));

  // The title as shown once the form is laid out, and the heights its
  // box has and a title needs (measured as the label wraps it).
  const std::wstring format = LangText(L"STRID_SHARE_INVITATION");
  std::wstring title;
  int room = 0;
  std::function<int(const std::wstring&)> need;
  ASSERT_TRUE(ui.WaitUntil(
      [&] {
        ui::Window* form = Invitation();
        auto* label = form ? dynamic_cast<ui::Label*>(form->FindControlByName(L"label_title")) : nullptr;
        if (!label) return false;
        const RECT box = label->GetPos();
        if (box.right <= box.left) return false;
        title = label->GetText();
        room = box.bottom - box.top;
        need = [label, box](const std::wstring& text) {
          const UINT style = label->GetTextStyle() & ~static_cast<UINT>(DT_SINGLELINE | DT_END_ELLIPSIS);
          const RECT r = ui::MeasureControlText(label, text, label->GetFont(), style, box.right - box.left);
          return static_cast<int>(r.bottom - r.top);
        };
        return true;
      },
      15000))
      << "no invitation";

  // Accept or not "<name>"'s screen cast invitation: the sentence whole,
  // the name's start with an ellipsis.
  const std::wstring head = L"Accept or not \u201C";
  const std::wstring tail = L"\u2026\u201D's screen cast invitation";
  ASSERT_GT(title.size(), head.size() + tail.size()) << nbase::WideToUtf8(title);
  EXPECT_EQ(title.substr(0, head.size()), head) << nbase::WideToUtf8(title);
  EXPECT_EQ(title.substr(title.size() - tail.size()), tail) << nbase::WideToUtf8(title);
  const std::wstring shownName = title.substr(head.size(), title.size() - head.size() - tail.size());
  EXPECT_EQ(kLongReceiverName.compare(0, shownName.size(), shownName), 0) << nbase::WideToUtf8(title);
  ASSERT_TRUE(ui.Run([&] {
    // The title keeps to its room rather than growing with the name, and
    // fills it: the name's next word start does not fit.
    EXPECT_LT(room, need(FillPlaceholders(format, {kLongReceiverName})));
    EXPECT_LE(need(title), room + 1) << nbase::WideToUtf8(title);
    size_t next = shownName.size();
    while (next < kLongReceiverName.size() && kLongReceiverName[next] == L' ') ++next;
    const std::wstring longer = kLongReceiverName.substr(0, next + 1) + L"\u2026";
    EXPECT_GT(need(FillPlaceholders(format, {longer})), room + 1) << "the title has room for more of the name";
  }));

  ASSERT_TRUE(ui.Run([] {
    ui::Window* form = Invitation();
    ASSERT_NE(form, nullptr);
    form->FindControlByName(L"btn_refuse")->SendEvent(ui::kEventClick);
  }));
  EXPECT_TRUE(receiver.WaitForMessage(TYPE_CODE_INPUT_CANCEL, 10000).has_value()) << "the refusal was not told";
  EXPECT_TRUE(WaitFor([] { return FindWindowW(L"ShareTipsUIForm", nullptr) == nullptr; }));
  EXPECT_EQ(recordManager.mCastState.load(), 0);
  ASSERT_TRUE(ui.Close());
}

}  // namespace
