// The pages as a user finds them after some use, in each of the program's
// five languages: the receiver list after failed attempts, every page with
// the longest names the room may send, the casting tiles selected. Every
// shown label is measured against its box (names are cut by design and
// left out) and every text's colour against what is painted behind it.
// Beside the label-fit test, which looks at the pages as first built.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/dialogs/file_receive_tips_ui_form.h"
#include "app/dialogs/notice_support.h"
#include "app/dialogs/share_tips_ui_form.h"
#include "app/pages/ball_expand_wnd.h"
#include "app/pages/device_list_box.h"
#include "app/pages/device_v_item.h"
#include "app/pages/device_v_item_provider.h"
#include "app/pages/mirror_type_select_box.h"
#include "app/pages/page_lookup.h"
#include "app/pages/window_vitem.h"
#include "base/string_util.h"
#include "engine/net/client_list.h"
#include "tests/app/pages/receivers/label_fit.h"
#include "tests/app/pages/receivers/receivers_test_support.h"
#include "tests/app/pages/receivers/text_contrast.h"
#include "tests/support/fake_receiver.h"
#include "ui/controls/button.h"
#include "ui/controls/check_box.h"
#include "ui/controls/label.h"
#include "ui/controls/virtual_tile_box.h"
#include "ui/core/global_resources.h"

namespace {

using label_fit::Language;
using receivers_test::HostForm;
using receivers_test::RunOnUi;

// Texts must stand out from their background at least this much: the
// guidelines' figure for large text and for parts of controls. Antialiased
// strokes of small text seldom reach their full colour, so the figure is
// measured on the strongest pixel.
constexpr double kLeastContrast = 3.0;

// Names as long as the program takes them: a receiver's 39 characters, a
// sender's 63, with an emoji (a character of two units).
const wchar_t kLongReceiverName[] = L"Conference Room B on the third floor/o";
// The whole name a receiver's discovery reply may carry (159 characters),
// which the prompts naming it show as far as their room allows.
const std::wstring kWholeReceiverName =
    std::wstring(L"Conference Room B on the third floor, east wing, ") + std::wstring(110, L'x');
const wchar_t kLongSenderName[] =
    L"\U0001F60EAnna\u2019s iPhone of the design team on the third floor, east w";

class AfterUse : public ::testing::TestWithParam<Language> {
 protected:
  void SetUp() override {
    receivers_test::ResetSession();
    RunOnUi([this] { label_fit::SwitchLanguage(GetParam().id); });
  }
  void TearDown() override {
    RunOnUi([] { label_fit::SwitchLanguage(1033); });
    receivers_test::ResetSession();
  }

  // Every shown text under root fits its box and stands out.
  void CheckTree(const std::string& state, ui::Control* root, int least) {
    SCOPED_TRACE(testing::Message() << GetParam().name << ", " << state);
    const std::vector<std::wstring> names = {L"device_name", L"device_name_start"};
    int fitted = 0;
    const std::vector<label_fit::ClippedText> clipped = label_fit::ClippedTexts(root, names, &fitted);
    EXPECT_TRUE(clipped.empty()) << label_fit::Describe(clipped);
    EXPECT_GE(fitted, least);
    int contrasted = 0;
    const std::vector<text_contrast::PoorText> poor = text_contrast::PoorTexts(root, kLeastContrast, &contrasted);
    EXPECT_TRUE(poor.empty()) << text_contrast::Describe(poor);
    EXPECT_GE(contrasted, least);
    // VZ_AFTER_USE_PICTURES names a folder: each state painted there, to
    // be looked at.
    if (const char* folder = getenv("VZ_AFTER_USE_PICTURES")) {
      std::string file = std::string(folder) + "/" + GetParam().name + "-" + state + ".bmp";
      std::replace(file.begin() + strlen(folder) + 1, file.end(), ' ', '-');
      EXPECT_TRUE(text_contrast::SavePainted(root, file)) << file;
    }
  }

  static void LayOutWindow(ui::Window* window) {
    RECT client{};
    ::GetClientRect(window->GetHWND(), &client);
    window->GetRootControl()->SetPos(client);
  }
};

// The receiver list after the user tried a receiver that took no
// connection, twice: the rows' Connect buttons are as they were at first.
TEST_P(AfterUse, TheReceiverListAfterFailedAttempts) {
  fake::FakeReceiver closed;
  ASSERT_TRUE(closed.Start());
  SetReceiverControlPort(closed.Port());
  const sockaddr_in address = closed.Address();
  closed.Stop();
  RunOnUi([&] {
    DeviceListBox* list = CreateDeviceListBox();
    HostForm* host = HostForm::Open(list);
    ASSERT_NE(host, nullptr);
    list->ShowReceivers({receivers_test::MakeReceiver(L"127.0.0.1", kLongReceiverName, address),
                         receivers_test::MakeReceiver(L"127.0.0.2", L"TV", receivers_test::Loopback(2))});
    host->LayOut();
    host->LayOut();  // rows are filled at the first layout
    CheckTree("the fresh receiver list", host->GetRootControl(), 4);
    ui::Button* connect = nullptr;
    if (auto* row = FindSubControlAs<DeviceVItem>(list->GetDeviceList(), L"127.0.0.1"))
      connect = FindSubControlAs<ui::Button>(row, L"connect");
    ASSERT_NE(connect, nullptr);
    const RECT fresh = connect->GetPos();
    for (int attempt = 1; attempt <= 2; ++attempt) {
      ui::EventArgs click;
      click.mType = ui::kEventSelect;
      click.mWParam = 0;
      list->OnDeviceSelected(&click);
      host->LayOut();
      list->OnDeviceConnectFail();
      host->LayOut();
      CheckTree("the receiver list after attempt " + std::to_string(attempt), host->GetRootControl(), 4);
      const RECT now = connect->GetPos();
      EXPECT_EQ(now.right - now.left, fresh.right - fresh.left) << "attempt " << attempt;
      EXPECT_EQ(now.bottom - now.top, fresh.bottom - fresh.top) << "attempt " << attempt;
    }
    host->Destroy();
    g_deviceListBox = nullptr;
  });
}

// The casting page naming a long receiver; its second view with the
// Monitor tile selected (the layout's own reaction to the selection: the
// tile's page is not started, so no screen is switched), and a window tile
// selected with a long title.
TEST_P(AfterUse, TheCastingPageWithALongNameAndItsTilesSelected) {
  RunOnUi([this] {
    MirrorTypeSelectBox* page = MirrorTypeSelectBox::CreateFromLayout();
    HostForm* host = HostForm::Open(page);
    ASSERT_NE(host, nullptr);
    page->SetDeviceName(kLongReceiverName);
    host->LayOut();
    CheckTree("the casting page", host->GetRootControl(), 4);

    if (ui::Control* first = FindSubControl(page, L"mirrorTypeSelect")) first->SetVisible(false);
    if (ui::Control* second = FindSubControl(page, L"mirrorContentSelect")) second->SetVisible(true);
    auto* monitor = FindSubControlAs<ui::CheckBox>(page, L"extendScreenThumbnail");
    ASSERT_NE(monitor, nullptr);
    monitor->Selected(true, true);
    host->LayOut();
    EXPECT_FALSE(monitor->IsEnabled()) << "the layout's select event did not run";
    CheckTree("the Monitor tile selected", host->GetRootControl(), 2);
    monitor->Selected(false, true);
    host->LayOut();
    CheckTree("the Monitor tile unselected again", host->GetRootControl(), 2);
    host->Destroy();

    auto* tile = new WindowVItemSoftV1();
    ui::GlobalResources::FillBoxFromXml(tile, MirrorTypeSelectBox::kWindowItemLayout);
    HostForm* tileHost = HostForm::Open(tile);
    ASSERT_NE(tileHost, nullptr);
    WindowItem item;
    item.title = std::wstring(L"Quarterly report \u2013 ") + kLongSenderName;
    for (bool selected : {true, false}) {
      tile->Fill(item, 0, selected);
      tileHost->LayOut();
      // A window's title is cut by design: only its colour is looked at.
      int contrasted = 0;
      const std::vector<text_contrast::PoorText> poor =
          text_contrast::PoorTexts(tileHost->GetRootControl(), kLeastContrast, &contrasted);
      EXPECT_TRUE(poor.empty()) << GetParam().name << (selected ? ", selected" : ", not selected")
                                << " window tile:\n"
                                << text_contrast::Describe(poor);
      EXPECT_EQ(contrasted, 1);
    }
    tileHost->Destroy();
  });
}

// The control ball listing senders with long names.
TEST_P(AfterUse, TheControlBallWithLongSenderNames) {
  RunOnUi([this] {
    auto* ball = new BallExpandWnd();
    ASSERT_TRUE(ball->Init(BallExpandWnd::kLayoutFile, 100, 100));
    std::vector<ClientListEntry> senders(3);
    for (size_t i = 0; i < senders.size(); ++i) {
      senders[i].clientId = i + 1;
      senders[i].position = static_cast<int32_t>(i + 1);
      wcsncpy(senders[i].name, kLongSenderName, _countof(senders[i].name) - 1);
    }
    ball->RefreshList(senders);
    LayOutWindow(ball);
    CheckTree("the control ball", ball->GetRootControl(), 10);
    ::DestroyWindow(ball->GetHWND());
  });
}

// The receiver's invitation and the offer of its files, from a receiver and
// a sender with long names: the sentences are whole, the names cut.
TEST_P(AfterUse, PromptsNamingALongReceiverOrSender) {
  RunOnUi([this] {
    // The invitation names the receiver by the whole name its reply gave.
    ShareTipsUIForm* invitation = receivers_test::CreateInvitation(kWholeReceiverName);
    ASSERT_NE(invitation, nullptr);
    LayOutWindow(invitation);
    CheckTree("the cast invitation", invitation->GetRootControl(), 4);
    auto* title = dynamic_cast<ui::Label*>(invitation->FindControlByName(L"label_title"));
    ASSERT_NE(title, nullptr);
    // The sentence after the name is there in full, the name cut.
    const std::wstring invitationFormat = LangText(L"STRID_SHARE_INVITATION");
    const std::wstring invitationTail = invitationFormat.substr(invitationFormat.find(L"%s") + 2);
    const std::wstring invitationText = title->GetText();
    ASSERT_GE(invitationText.size(), invitationTail.size());
    EXPECT_EQ(invitationText.substr(invitationText.size() - invitationTail.size()), invitationTail)
        << nbase::WideToUtf8(invitationText);
    EXPECT_NE(invitationText.find(L"\u2026"), std::wstring::npos) << "the name is whole: it was not too long";
    ::DestroyWindow(invitation->GetHWND());

    auto* offer = new FileReceiveTipsUIForm(12, kLongSenderName);
    ASSERT_TRUE(offer->Create(nullptr, L"Dialog", WS_POPUP, 0, true));
    LayOutWindow(offer);
    CheckTree("the offer of files", offer->GetRootControl(), 5);
    auto* content = dynamic_cast<ui::Label*>(offer->FindControlByName(L"label_content"));
    ASSERT_NE(content, nullptr);
    // The sentence after the name is there in full.
    const std::wstring format = LangText(L"STRID_FILE_RECEIVE_SHARECOUNT");
    const std::wstring tail = FillPlaceholders(format.substr(format.find(L"%s") + 2), {L"12"});
    const std::wstring shown = content->GetText();
    ASSERT_GE(shown.size(), tail.size());
    EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail) << nbase::WideToUtf8(shown);
    EXPECT_NE(shown.find(L"\u2026"), std::wstring::npos) << "the name is whole: it was not too long";
    ::DestroyWindow(offer->GetHWND());
  });
}

INSTANTIATE_TEST_SUITE_P(Languages, AfterUse, ::testing::ValuesIn(label_fit::kLanguages),
                         [](const ::testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });

}  // namespace
