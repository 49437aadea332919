// The presenter's control ball: rows from the receiver's client list, the
// state of each row's switches, the commands' bytes as the fake receiver
// reads them, the room-wide switches, closing, caption fonts.
#include "app/pages/ball_expand_wnd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/pages/ball_command.h"
#include "app/pages/page_lookup.h"
#include "app/shell/font_override.h"
#include "engine/net/client_list.h"
#include "engine/media/record_manager.h"
#include "engine/net/message_type.h"
#include "tests/app/pages/receivers/receivers_test_support.h"
#include "tests/support/fake_receiver.h"
#include "ui/controls/label.h"
#include "ui/core/dpi_scaler.h"

namespace {

using receivers_test::kLongWaitMs;
using receivers_test::RunOnUi;
using receivers_test::WaitFor;
using Bytes = std::vector<uint8_t>;

constexpr uint64_t kAllBits = 18446744073709551615ull;

using receivers_test::Client;

ClientListEntry Sender(uint64_t id, int position, const wchar_t* name) {
  ClientListEntry entry;
  entry.clientId = id;
  entry.position = position;
  wcsncpy(entry.name, name, _countof(entry.name) - 1);
  return entry;
}

TEST(BallCommand, PayloadsAreInNetworkByteOrder) {
  EXPECT_EQ(BallDeviceCommand(5, 0), (Bytes{0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0}));
  EXPECT_EQ(BallDeviceCommand(kAllBits, 1),
            (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1}));
  EXPECT_EQ(BallDeviceCommand(0x0102030405060708ull, 0x0A0B0C0D),
            (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0x0A, 0x0B, 0x0C, 0x0D}));
  EXPECT_EQ(BallClientIdCommand(kAllBits), Bytes(8, 0xFF));
  EXPECT_EQ(BallSwitchCommand(1), (Bytes{0, 0, 0, 1}));
  EXPECT_EQ(BallSwitchCommand(0), (Bytes{0, 0, 0, 0}));
}

class BallExpandWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    receivers_test::ResetSession();
    ASSERT_TRUE(mReceiver.Start());
    Client().StartConnect(mReceiver.Address());
    ASSERT_TRUE(mReceiver.WaitForClient(kLongWaitMs));
    ASSERT_TRUE(WaitFor([] { return Client().IsVaid(); }));
    RunOnUi([this] {
      mBall = new BallExpandWnd();
      if (!mBall->Init(BallExpandWnd::kLayoutFile, 100, 100)) {
        mBall = nullptr;
        return;
      }
      mAlive = mBall->ObtainWeakFlag();
    });
    ASSERT_NE(mBall, nullptr);
    // Init posted the list and the switches; they run before the next task.
    RunOnUi([] {});
  }
  void TearDown() override {
    RunOnUi([this] {
      if (!mAlive.expired()) ::DestroyWindow(mBall->GetHWND());
    });
    SelectFontTables(1033);
    receivers_test::ResetSession();
  }

  // On the UI thread.
  ui::Box* RowOf(uint64_t id) {
    return dynamic_cast<ui::Box*>(FindSubControl(mBall->GetDeviceList(), std::to_wstring(id)));
  }
  ui::Control* InRow(uint64_t id, const wchar_t* name) { return FindSubControl(RowOf(id), name); }
  std::wstring LabelText(ui::Control* control) {
    auto* label = dynamic_cast<ui::Label*>(control);
    return label ? label->GetText() : L"<none>";
  }
  void Show(const std::vector<ClientListEntry>& list) {
    RunOnUi([&] { mBall->RefreshList(list); });
  }
  void Click(const wchar_t* name, uint64_t id) {
    RunOnUi([&] {
      ui::Control* button = id ? InRow(id, name) : mBall->FindControlByName(name);
      ASSERT_NE(button, nullptr) << "no control " << name;
      button->SendEvent(ui::kEventClick);
    });
  }
  // The payload of the count-th message of type the receiver got.
  Bytes Received(uint16_t type, size_t count) {
    auto message = mReceiver.WaitForMessage(type, kLongWaitMs, count);
    return message ? message->payload : Bytes{0xEE};
  }

  fake::FakeReceiver mReceiver;
  BallExpandWnd* mBall = nullptr;
  std::weak_ptr<nbase::WeakFlag> mAlive;
};

TEST_F(BallExpandWndTest, RowsFollowTheReceiversOrder) {
  Show({Sender(30, 1, L"Alice"), Sender(10, 2, L"Bob"), Sender(20, 3, L"Carol")});
  RunOnUi([this] {
    EXPECT_EQ(LabelText(mBall->FindControlByName(L"deviceCount")), L"3");
    ui::ListBox* list = mBall->GetDeviceList();
    ASSERT_EQ(list->GetCount(), 3);
    const wchar_t* ids[] = {L"30", L"10", L"20"};
    const wchar_t* names[] = {L"Alice", L"Bob", L"Carol"};
    for (int i = 0; i < 3; ++i) {
      ui::Control* row = list->GetItemAt(i);
      EXPECT_EQ(row->GetName(), ids[i]);
      EXPECT_EQ(LabelText(FindSubControl(row, L"device_count")), std::to_wstring(i + 1));
      EXPECT_EQ(LabelText(FindSubControl(row, L"device_name_start")), names[i]);
    }
  });
}

TEST_F(BallExpandWndTest, AnEmptyListShowsNoRows) {
  Show({Sender(1, 1, L"A")});
  Show({});
  RunOnUi([this] {
    EXPECT_EQ(LabelText(mBall->FindControlByName(L"deviceCount")), L"0");
    EXPECT_EQ(mBall->GetDeviceList()->GetCount(), 0);
  });
}

TEST_F(BallExpandWndTest, ARepeatedIdKeepsItsFirstRow) {
  Show({Sender(7, 1, L"First"), Sender(7, 2, L"Again")});
  RunOnUi([this] {
    EXPECT_EQ(LabelText(mBall->FindControlByName(L"deviceCount")), L"2");
    ASSERT_EQ(mBall->GetDeviceList()->GetCount(), 1);
    EXPECT_EQ(LabelText(InRow(7, L"device_name_start")), L"First");
  });
}

// As many senders as the session keeps, every id twice: one row per id in
// the order of first appearance, and a row far down the list still finds
// its own sender.
TEST_F(BallExpandWndTest, AFullListGetsOneRowPerIdAndEachRowItsSender) {
  std::vector<ClientListEntry> list;
  for (size_t i = 0; i < kMaxClientListEntries; ++i) {
    const uint64_t id = 1000 + i % (kMaxClientListEntries / 2);
    list.push_back(Sender(id, static_cast<int>(i + 1), std::to_wstring(i).c_str()));
  }
  Show(list);
  const uint64_t last = 1000 + kMaxClientListEntries / 2 - 1;
  RunOnUi([&] {
    ui::ListBox* rows = mBall->GetDeviceList();
    ASSERT_EQ(rows->GetCount(), static_cast<int>(kMaxClientListEntries / 2));
    for (int i = 0; i < rows->GetCount(); ++i) {
      ASSERT_EQ(rows->GetItemAt(i)->GetName(), std::to_wstring(1000 + i)) << i;
    }
    EXPECT_EQ(LabelText(InRow(last, L"device_name_start")),
              std::to_wstring(kMaxClientListEntries / 2 - 1));
  });
  Click(L"lock", last);
  EXPECT_EQ(Received(TYPE_LOCK_DEVICE, 1), BallDeviceCommand(last, 1));
  RunOnUi([&] {
    EXPECT_TRUE(InRow(last, L"unlock")->IsVisible());
    EXPECT_TRUE(InRow(1000, L"lock")->IsVisible()) << "only the clicked row turns over";
  });
}

TEST_F(BallExpandWndTest, SwitchesShowEachSendersState) {
  ClientListEntry locked = Sender(1, 1, L"Locked");
  locked.isLock = 1;
  locked.isShare = 1;
  ClientListEntry presenter = Sender(2, 2, L"Presenter");
  presenter.speaker = 1;
  presenter.isReverseMirroring = 1;
  ClientListEntry plain = Sender(3, 3, L"Plain");
  plain.clientMode = "Miracast";
  ClientListEntry lowerCase = Sender(4, 4, L"Lower");
  lowerCase.clientMode = "miracast";
  for (ClientListEntry* entry : {&locked, &presenter, &plain, &lowerCase}) entry->hasExeclusive = 1;
  ClientListEntry unlockedRoom = Sender(5, 5, L"Free");
  unlockedRoom.clientMode = "AirPlay";
  Show({locked, presenter, plain, lowerCase, unlockedRoom});

  struct Expect {
    uint64_t id;
    const wchar_t* control;
    bool visible;
    bool enabled;
  };
  const Expect expects[] = {
      {1, L"lock", false, true},          {1, L"unlock", true, true},
      {1, L"stopShare", true, true},      {1, L"startShare", false, true},
      {1, L"cancelSpeaker", false, true}, {1, L"setSpeaker", true, true},
      {2, L"lock", true, true},           {2, L"unlock", false, true},
      {2, L"startShare", true, true},     {2, L"cancelSpeaker", true, true},
      {2, L"setSpeaker", false, true},    {2, L"startTvMirror", false, true},
      {2, L"stopTvMirror", true, true},   {3, L"startShare", true, false},
      {3, L"startTvMirror", true, false}, {4, L"startTvMirror", true, true},
      {4, L"startShare", true, false},    {5, L"startShare", true, true},
      {5, L"startTvMirror", true, false}, {5, L"disconnect", true, true},
  };
  RunOnUi([&] {
    for (const Expect& e : expects) {
      SCOPED_TRACE(testing::Message() << "sender " << e.id << " " << e.control);
      ui::Control* control = InRow(e.id, e.control);
      ASSERT_NE(control, nullptr);
      EXPECT_EQ(control->IsVisible(), e.visible);
      EXPECT_EQ(control->IsEnabled(), e.enabled);
      EXPECT_EQ(control->GetDataID(), std::to_wstring(e.id));
    }
    auto* sharing = dynamic_cast<ui::Label*>(InRow(1, L"device_count"));
    auto* notSharing = dynamic_cast<ui::Label*>(InRow(2, L"device_count"));
    ASSERT_NE(sharing, nullptr);
    ASSERT_NE(notSharing, nullptr);
    EXPECT_EQ(sharing->GetStateTextColor(ui::kControlStateNormal), L"color_btn_bk_blue_nor");
    EXPECT_EQ(notSharing->GetStateTextColor(ui::kControlStateNormal), L"white");
  });
}

TEST_F(BallExpandWndTest, RowCommandsCarryTheIdAndFlagInNetworkOrder) {
  ClientListEntry entry = Sender(kAllBits, 1, L"All bits");
  Show({entry});
  RunOnUi([this] { EXPECT_NE(RowOf(kAllBits), nullptr) << "row named 18446744073709551615"; });

  const Bytes ff(8, 0xFF);
  auto withFlag = [&ff](uint8_t flag) {
    Bytes out = ff;
    out.insert(out.end(), {0, 0, 0, flag});
    return out;
  };
  struct Case {
    const wchar_t* button;
    uint16_t type;
    Bytes payload;
  };
  const Case cases[] = {
      {L"lock", TYPE_LOCK_DEVICE, withFlag(1)},
      {L"unlock", TYPE_LOCK_DEVICE, withFlag(0)},
      {L"setSpeaker", TYPE_SET_SPEAKER, withFlag(1)},
      {L"cancelSpeaker", TYPE_SET_SPEAKER, withFlag(0)},
      {L"startShare", TYPE_SHARE_DEVICE, withFlag(1)},
      {L"stopShare", TYPE_SHARE_DEVICE, withFlag(0)},
      {L"startTvMirror", TYPE_BALL_TV_MIRROR, withFlag(1)},
      {L"stopTvMirror", TYPE_BALL_TV_MIRROR, withFlag(0)},
      {L"disconnect", TYPE_DISCONNECT_DEVICE, ff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "button " << c.button);
    const size_t before = mReceiver.CountOf(c.type);
    Click(c.button, kAllBits);
    EXPECT_EQ(Received(c.type, before + 1), c.payload);
  }
}

TEST_F(BallExpandWndTest, PairedSwitchesTurnOverAtTheClick) {
  Show({Sender(5, 1, L"Five")});
  struct Case {
    const wchar_t* click;
    const wchar_t* shown;
  };
  const Case cases[] = {
      {L"unlock", L"lock"},
      {L"lock", L"unlock"},
      {L"cancelSpeaker", L"setSpeaker"},
      {L"setSpeaker", L"cancelSpeaker"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "click " << c.click);
    Click(c.click, 5);
    RunOnUi([&] {
      EXPECT_FALSE(InRow(5, c.click)->IsVisible());
      EXPECT_TRUE(InRow(5, c.shown)->IsVisible());
    });
  }
  // The example of the protocol: unlocking sender 5.
  EXPECT_EQ(Received(TYPE_LOCK_DEVICE, 1), (Bytes{0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0}));
}

TEST_F(BallExpandWndTest, RoomSwitchesSendTheirFlagAndTurnOver) {
  struct Case {
    const wchar_t* click;
    const wchar_t* shown;
    uint16_t type;
    uint8_t flag;
  };
  const Case cases[] = {
      {L"oneclick_tvmirror_close", L"oneclick_tvmirror_open", TYPE_ONEKEY_TV_MIRROR, 0},
      {L"oneclick_tvmirror_open", L"oneclick_tvmirror_close", TYPE_ONEKEY_TV_MIRROR, 1},
      {L"openSplitScreen", L"closeSplitScreen", TYPE_SPLIT_SCREEN, 1},
      {L"closeSplitScreen", L"openSplitScreen", TYPE_SPLIT_SCREEN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "click " << c.click);
    const size_t before = mReceiver.CountOf(c.type);
    Click(c.click, 0);
    EXPECT_EQ(Received(c.type, before + 1), (Bytes{0, 0, 0, c.flag}));
    RunOnUi([&] {
      EXPECT_FALSE(mBall->FindControlByName(c.click)->IsVisible());
      EXPECT_TRUE(mBall->FindControlByName(c.shown)->IsVisible());
    });
  }
}

TEST_F(BallExpandWndTest, NothingIsSentWithoutALinkOrForARowThatIsGone) {
  Show({Sender(9, 1, L"Nine")});
  recordManager.mConnectMode = 7;
  Click(L"unlock", 9);
  RunOnUi([this] {
    // Only the screen changed.
    EXPECT_TRUE(InRow(9, L"lock")->IsVisible());
    ui::Button stray;
    stray.SetDataID(L"12345");
    ui::EventArgs args;
    args.mType = ui::kEventClick;
    args.mSender = &stray;
    EXPECT_TRUE(mBall->OnLockBtnClicked(&args));
  });
  recordManager.mConnectMode = 0;
  Click(L"setSpeaker", 9);
  ASSERT_EQ(Received(TYPE_SET_SPEAKER, 1), (Bytes{0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 1}));
  // The stream keeps order: had the lock gone out, it would be here by now.
  EXPECT_EQ(mReceiver.CountOf(TYPE_LOCK_DEVICE), 0u);
}

TEST_F(BallExpandWndTest, RoomStatesFromTheReceiverSetTheSwitches) {
  ASSERT_TRUE(mReceiver.Send(TYPE_SPLIT_SCREEN, Bytes{0, 0, 0, 1}));
  ASSERT_TRUE(mReceiver.Send(TYPE_ONEKEY_TV_MIRROR, Bytes{0, 0, 0, 1}));
  ASSERT_TRUE(WaitFor([] { return Client().SplitScreen() && Client().OneKeyTvMirror(); }));
  RunOnUi([this] {
    mBall->UpdateSwitchButtons();
    EXPECT_TRUE(mBall->FindControlByName(L"closeSplitScreen")->IsVisible());
    EXPECT_FALSE(mBall->FindControlByName(L"openSplitScreen")->IsVisible());
    EXPECT_TRUE(mBall->FindControlByName(L"oneclick_tvmirror_close")->IsVisible());
    EXPECT_FALSE(mBall->FindControlByName(L"oneclick_tvmirror_open")->IsVisible());
  });
  ASSERT_TRUE(mReceiver.Send(TYPE_SPLIT_SCREEN, Bytes{0, 0, 0, 0}));
  ASSERT_TRUE(mReceiver.Send(TYPE_ONEKEY_TV_MIRROR, Bytes{0, 0, 0, 0}));
  ASSERT_TRUE(WaitFor([] { return !Client().SplitScreen() && !Client().OneKeyTvMirror(); }));
  RunOnUi([this] {
    mBall->UpdateSwitchButtons();
    EXPECT_FALSE(mBall->FindControlByName(L"closeSplitScreen")->IsVisible());
    EXPECT_TRUE(mBall->FindControlByName(L"openSplitScreen")->IsVisible());
    EXPECT_FALSE(mBall->FindControlByName(L"oneclick_tvmirror_close")->IsVisible());
    EXPECT_TRUE(mBall->FindControlByName(L"oneclick_tvmirror_open")->IsVisible());
  });
}

TEST_F(BallExpandWndTest, EscLossOfFocusAndTheCloseButtonCloseTheWindow) {
  const UINT messages[] = {WM_KEYDOWN, WM_KILLFOCUS, WM_NULL};
  for (UINT message : messages) {
    SCOPED_TRACE(message);
    if (mAlive.expired()) {
      RunOnUi([this] {
        mBall = new BallExpandWnd();
        ASSERT_TRUE(mBall->Init(BallExpandWnd::kLayoutFile, 100, 100));
        mAlive = mBall->ObtainWeakFlag();
      });
    }
    RunOnUi([&] {
      if (message == WM_KEYDOWN) {
        ::SendMessageW(mBall->GetHWND(), WM_KEYDOWN, VK_ESCAPE, 0);
      } else if (message == WM_KILLFOCUS) {
        ::SendMessageW(mBall->GetHWND(), WM_KILLFOCUS, 0, 0);
      } else {
        mBall->FindControlByName(L"close")->SendEvent(ui::kEventClick);
      }
      EXPECT_TRUE(mBall->IsClosing());
      // A second close changes nothing.
      mBall->CloseMenu();
    });
    EXPECT_TRUE(WaitFor([this] { return mAlive.expired(); })) << "the window stayed";
  }
}

// Each column is as wide as its caption's longest word needs, in the
// caption's font of the language: the rows' cells follow the captions, their
// switches centred, and the window grows by what the columns added.
TEST_F(BallExpandWndTest, ColumnsHoldTheirCaptionsAndTheRowsFollow) {
  const wchar_t* const columns[] = {L"label_title2", L"label_title3", L"label_title4", L"label_title5",
                                    L"label_title6", L"label_title7", L"label_title8"};
  const int layoutWidths[] = {28, 150, 56, 44, 56, 46, 37};  // ball.xml's
  for (const int32_t language : {1033, 1038}) {  // bold 8 and the default font (12)
    SCOPED_TRACE(language);
    SelectFontTables(language);
    RunOnUi([&] {
      mBall->RefreshList({Sender(7, 1, L"Seven")});
      RECT before{};
      ::GetClientRect(mBall->GetHWND(), &before);
      int old = 0;
      for (const wchar_t* name : columns) old += mBall->FindControlByName(name)->GetFixedWidth();
      mBall->SetLabelFonts();
      int added = 0;
      std::vector<int> widths;
      for (size_t i = 0; i < 7; ++i) {
        auto* label = dynamic_cast<ui::Label*>(mBall->FindControlByName(columns[i]));
        ASSERT_NE(label, nullptr);
        const int width = label->GetFixedWidth();
        EXPECT_GE(width, ui::ScaleDpi(layoutWidths[i])) << i;
        // "Screen Casting": the longer word with room beside it.
        const RECT word = ui::MeasureControlText(label, L"Casting", label->GetFont(), DT_SINGLELINE, -1);
        if (i == 3) {
          EXPECT_GT(width, word.right - word.left) << "Casting";
        }
        added += width - ui::ScaleDpi(layoutWidths[i]);
        widths.push_back(width);
      }
      RECT client{};
      ::GetClientRect(mBall->GetHWND(), &client);
      int now = 0;
      for (int width : widths) now += width;
      EXPECT_EQ(client.right - before.right, now - old) << "the window follows its columns";
      EXPECT_GE(client.right, ui::ScaleDpi(433) + added);
      auto* row = dynamic_cast<ui::Box*>(FindSubControl(mBall->GetRootControl(), L"7"));
      ASSERT_NE(row, nullptr);
      auto* cells = dynamic_cast<ui::Box*>(row->GetItemAt(0));
      ASSERT_NE(cells, nullptr);
      ASSERT_EQ(cells->GetCount(), 7);
      for (int i = 0; i < 7; ++i) EXPECT_EQ(cells->GetItemAt(i)->GetFixedWidth(), widths[static_cast<size_t>(i)]) << i;
      auto* lock = FindSubControl(row, L"unlock");
      ASSERT_NE(lock, nullptr);
      EXPECT_EQ(lock->GetMargin().left, (widths[2] - lock->GetFixedWidth()) / 2) << "centred in its cell";
    });
  }
  SelectFontTables(1033);
}

// The senders are told apart by name: a computer's usual name shows whole
// in its row, in the row's font, in a Latin and a Chinese page; only a
// longer one is cut, with an ellipsis.
TEST_F(BallExpandWndTest, UsualSenderNamesShowWholeInTheirRow) {
  const wchar_t* const names[] = {L"DESKTOP-7QK2M4N", L"LAPTOP-ZSOFIA-01", L"\u4F1A\u8BAE\u5BA4\u7535\u8111-03",
                                  L"Kov\u00E1cs-Notebook"};
  std::vector<ClientListEntry> list;
  for (size_t i = 0; i < std::size(names); ++i) {
    list.push_back(Sender(static_cast<uint64_t>(40 + i), static_cast<int>(i + 1), names[i]));
  }
  for (const int32_t language : {1033, 2052}) {
    SCOPED_TRACE(language);
    SelectFontTables(language);
    RunOnUi([&] {
      mBall->SetLabelFonts();
      mBall->RefreshList(list);
      for (size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        auto* name = dynamic_cast<ui::Button*>(InRow(40 + i, L"device_name_start"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->GetText(), names[i]);
        const RECT padding = name->GetTextPadding();
        const RECT need = ui::MeasureControlText(name, names[i], name->GetFont(), DT_SINGLELINE, -1);
        const int room = name->GetFixedWidth() - padding.left - padding.right;
        EXPECT_LE(need.right - need.left, room) << "cut: needs " << (need.right - need.left) << " of " << room;
      }
    });
  }
  SelectFontTables(1033);
}

TEST_F(BallExpandWndTest, CaptionsTakeTheBallRowOfTheLanguagesFontTable) {
  struct Case {
    int32_t language;
    const wchar_t* font;
  };
  const Case cases[] = {{2052, L"system_bold_12"}, {1042, L""}, {1031, L"system_bold_8"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    SelectFontTables(c.language);
    RunOnUi([&] {
      mBall->SetLabelFonts();
      for (const wchar_t* name : {L"label_title1", L"label_title8", L"label_connect_number"}) {
        auto* label = dynamic_cast<ui::Label*>(mBall->FindControlByName(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->GetFont(), c.font) << name;
      }
    });
  }
}

}  // namespace
