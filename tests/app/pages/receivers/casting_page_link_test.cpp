// Where the receiver pages meet the casting page: the connected receiver's
// name and address written into it, the control ball opened from it and
// closed again, and its disconnect button against connects still under way.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/pages/ball_expand_wnd.h"
#include "app/pages/casting_page_bridge.h"
#include "app/pages/casting_page_services.h"
#include "app/pages/device_list_box.h"
#include "app/pages/mirror_type_select_box.h"
#include "app/pages/page_lookup.h"
#include "engine/media/record_manager.h"
#include "engine/net/message_type.h"
#include "engine/net/receiver_registry.h"
#include "engine/net/receiver_state.h"
#include "base/thread_registry.h"
#include "tests/support/log_capture.h"
#include "tests/app/pages/receivers/receivers_test_support.h"
#include "tests/support/fake_receiver.h"
#include "tests/support/held_listener.h"
#include "ui/controls/label.h"

namespace {

using receivers_test::HostForm;
using receivers_test::kLongWaitMs;
using receivers_test::MakeReceiver;
using receivers_test::RunOnUi;
using receivers_test::WaitFor;
using receivers_test::WaitOnUi;

using receivers_test::Client;

// Runs send(i) up to 1,000 times a second for floodMs on a thread of its
// own (until send fails) while probing the UI thread with tasks; returns
// the ms from each probe's post to its run, sorted, and the sends made. A
// probe left unanswered for unansweredMs ends the flood.
std::vector<ULONGLONG> ProbeUiDuringFlood(int floodMs, DWORD unansweredMs,
                                          const std::function<bool(int)>& send, int* sent) {
  std::atomic<bool> flooding{true};
  std::atomic<int> sends{0};
  std::thread flood([&] {
    const ULONGLONG start = GetTickCount64();
    for (int i = 0; i < floodMs && flooding && GetTickCount64() - start < static_cast<ULONGLONG>(floodMs);
         ++i) {
      if (!send(i)) break;
      ++sends;
      while (GetTickCount64() - start < static_cast<ULONGLONG>(i)) Sleep(1);  // 1,000 a second
    }
    flooding = false;
  });
  std::vector<ULONGLONG> answers;
  const auto answered = std::shared_ptr<void>(CreateEventW(nullptr, FALSE, FALSE, nullptr), CloseHandle);
  while (flooding) {
    const ULONGLONG posted = GetTickCount64();
    if (!nbase::ThreadRegistry::PostTask(kThreadMain, [answered] { SetEvent(answered.get()); })) break;
    const bool answer = WaitForSingleObject(answered.get(), unansweredMs) == WAIT_OBJECT_0;
    answers.push_back(GetTickCount64() - posted);
    if (!answer) flooding = false;  // the fault is shown
    WaitForSingleObject(answered.get(), 20);  // the next probe a little later
  }
  flood.join();
  std::sort(answers.begin(), answers.end());
  if (sent) *sent = sends;
  return answers;
}

// A receiver's TYPE_CLIENT_LIST body naming senders 1 to senders.
fake::Bytes ClientListOf(size_t senders) {
  std::string json = "[";
  for (size_t i = 1; i <= senders; ++i) {
    json += (i > 1 ? ",{\"client\":" : "{\"client\":") + std::to_string(i) + ",\"name\":\"Sender " +
            std::to_string(i) + "\",\"clientMode\":\"pc\"}";
  }
  json += "]";
  return fake::Bytes(json.begin(), json.end());
}

class CastingPageLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    receivers_test::ResetSession();
    mSavedServices = CastingServices();
    CastingPageServices services = mSavedServices;
    services.openBallMenu = &OpenBallExpandWnd;
    SetCastingPageServices(services);
    RunOnUi([this] {
      mPage = MirrorTypeSelectBox::CreateFromLayout();
      mHost = HostForm::Open(mPage);
      if (!mHost) return;
      g_mirrorTypeSelectBox = mPage;
      mPage->Initialize();
    });
    ASSERT_NE(mHost, nullptr);
  }
  void TearDown() override {
    RunOnUi([this] {
      if (auto* ball = dynamic_cast<BallExpandWnd*>(mPage->GetBallMenu())) {
        ::DestroyWindow(ball->GetHWND());
      }
      mHost->Destroy();
    });
    SetCastingPageServices(mSavedServices);
    g_presenterState = 2;
    receivers_test::ResetSession();
  }

  std::wstring PageText(const wchar_t* name) {
    auto* label = FindSubControlAs<ui::Label>(mPage, name);
    return label ? label->GetText() : L"<none>";
  }
  bool BallButtonVisible() {
    ui::Control* ball = FindSubControl(mPage, L"ball");
    return ball && ball->IsVisible();
  }

  CastingPageServices mSavedServices;
  MirrorTypeSelectBox* mPage = nullptr;
  HostForm* mHost = nullptr;
};

TEST_F(CastingPageLinkTest, AConnectWritesTheReceiversNameAndAddressIntoTheCastingPage) {
  fake::FakeReceiver receiver;
  fake::HandshakeOptions handshake;
  handshake.name = "Room 7";
  receiver.SetAutoHandshake(handshake);
  ASSERT_TRUE(receiver.Start());
  // The page is made when the first connection is reported, which on a busy
  // machine can be after the name's own task from the server information
  // ran and found no page.
  test::LogCapture log;
  Client().SetCastingPage(nullptr);
  Client().StartConnect(receiver.Address());
  ASSERT_TRUE(WaitFor([&] { return log.Contains("contant_2_typeSelect"); }));
  RunOnUi([this] { mPage->SetDeviceName(L""); });

  // A receiver discovery does not know (a typed address): the name it told.
  RunOnUi([this] {
    DeviceListBox::OnDeviceConnectSucceed();
    EXPECT_EQ(PageText(L"device_name"), L"Room 7");
    EXPECT_EQ(PageText(L"device_ip"), L"127.0.0.1");
  });

  // A listed receiver: the name and address its list entry shows.
  const ReceiverInfo info = MakeReceiver(L"10.0.0.7", L"Board room", receiver.Address());
  ReceiverRegistry::Instance().Update(&info);
  RunOnUi([this] {
    DeviceListBox::OnDeviceConnectSucceed();
    EXPECT_EQ(PageText(L"device_name"), L"Board room");
    EXPECT_EQ(PageText(L"device_ip"), L"10.0.0.7");
  });
}

TEST_F(CastingPageLinkTest, ClosingTheBallShowsTheBallButtonAgainOnlyForThePresenter) {
  for (int presenter : {1, 2}) {
    SCOPED_TRACE(presenter);
    g_presenterState = presenter;
    BallExpandWnd* ball = nullptr;
    std::weak_ptr<nbase::WeakFlag> alive;
    RunOnUi([&] {
      mPage->SetBallAllowed(true);
      mPage->HideBall();
      mPage->ShowBall();
      ASSERT_TRUE(BallButtonVisible());
      FindSubControl(mPage, L"ball")->SendEvent(ui::kEventClick);
      ball = dynamic_cast<BallExpandWnd*>(mPage->GetBallMenu());
      ASSERT_NE(ball, nullptr);
      alive = ball->ObtainWeakFlag();
      EXPECT_FALSE(BallButtonVisible());
      ball->OnCloseClicked(nullptr);
      EXPECT_EQ(mPage->GetBallMenu(), nullptr);
      EXPECT_EQ(BallButtonVisible(), presenter == 1);
    });
    EXPECT_TRUE(WaitFor([&] { return alive.expired(); })) << "the ball window stayed";
  }
}

// A receiver that sends its list of senders up to 1,000 times a second for
// 5 s while its casting page shows the ball: a room's list that changes with
// every message, and a full list that does not change. The ball counts the
// latest list, and the UI thread answers what a user does meanwhile as
// quickly as it would without the flood.
TEST_F(CastingPageLinkTest, AFloodOfClientListsLeavesTheUiThreadFree) {
  g_presenterState = 1;
  fake::FakeReceiver receiver;
  ASSERT_TRUE(receiver.Start());
  Client().StartConnect(receiver.Address());
  ASSERT_TRUE(receiver.WaitForClient(kLongWaitMs));
  std::unique_ptr<CastingPageBridge> bridge;
  RunOnUi([&] {
    bridge = std::make_unique<CastingPageBridge>(mPage);
    Client().SetCastingPage(bridge.get());
    mPage->SetBallAllowed(true);
    mPage->HideBall();
  });
  const auto counts = [&](size_t senders) {
    return WaitOnUi([&] {
      auto* ball = FindSubControlAs<ui::Label>(mPage, L"ball");
      return BallButtonVisible() && ball && ball->GetText() == std::to_wstring(senders);
    });
  };

  constexpr int kFloodMs = 5000;
  // How long a click may wait for the UI thread before a user feels it.
  constexpr ULONGLONG kFeltMs = 250;
  const struct {
    size_t senders;
    bool changing;  // every other list one sender short
  } cases[] = {{20, true}, {kMaxClientListEntries, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.senders << " senders" << (c.changing ? ", changing" : ""));
    const fake::Bytes full = ClientListOf(c.senders);
    const fake::Bytes shorter = ClientListOf(c.senders - 1);
    ASSERT_TRUE(receiver.Send(TYPE_CLIENT_LIST, full));
    ASSERT_TRUE(counts(c.senders));

    int sent = 0;
    const std::vector<ULONGLONG> answers = ProbeUiDuringFlood(
        kFloodMs, kLongWaitMs,
        [&](int i) { return receiver.Send(TYPE_CLIENT_LIST, c.changing && i % 2 == 0 ? shorter : full); },
        &sent);
    ASSERT_FALSE(answers.empty());
    std::printf("%zu senders%s: %d lists sent, %zu probes answered, median %llu ms, "
                "90th percentile %llu ms, slowest %llu ms\n",
                c.senders, c.changing ? ", changing" : "", sent, answers.size(),
                answers[answers.size() / 2], answers[answers.size() * 9 / 10], answers.back());
    EXPECT_LE(answers[answers.size() * 9 / 10], kFeltMs) << "nine probes in ten answered at once";
    EXPECT_LE(answers.back(), 4 * kFeltMs) << "no probe waited for long";

    // The latest list is counted once the flood is over.
    ASSERT_TRUE(receiver.Send(TYPE_CLIENT_LIST, shorter));
    EXPECT_TRUE(counts(c.senders - 1));
  }
  RunOnUi([&] {
    Client().SetCastingPage(nullptr);
    bridge.reset();
  });
}

// A receiver sends its list of senders up to 1,000 times a second for 5 s
// while the ball's menu is open: a room's list that changes with every
// message, and a full list that does not change. The menu stays open and
// shows the latest list, rebuilds its rows only for a change and a few
// times a second, and the UI thread answers every task posted to it
// meanwhile.
TEST_F(CastingPageLinkTest, TheBallMenuRebuildsItsRowsOnlyForAChangeAndAFewTimesASecond) {
  g_presenterState = 1;
  fake::FakeReceiver receiver;
  ASSERT_TRUE(receiver.Start());
  Client().StartConnect(receiver.Address());
  ASSERT_TRUE(receiver.WaitForClient(kLongWaitMs));
  BallExpandWnd* ball = nullptr;
  std::unique_ptr<CastingPageBridge> bridge;
  RunOnUi([&] {
    bridge = std::make_unique<CastingPageBridge>(mPage);
    Client().SetCastingPage(bridge.get());
    mPage->SetBallAllowed(true);
    mPage->HideBall();
    mPage->ShowBall();
    FindSubControl(mPage, L"ball")->SendEvent(ui::kEventClick);
    ball = dynamic_cast<BallExpandWnd*>(mPage->GetBallMenu());
  });
  ASSERT_NE(ball, nullptr);
  const auto shows = [&](size_t senders) {
    return WaitOnUi([&] {
      // The lists keep the menu open: it is the one that shows them.
      return mPage->GetBallMenu() == ball && ball->GetDeviceList()->GetCount() == static_cast<int>(senders);
    });
  };

  constexpr int kFloodMs = 5000;
  constexpr DWORD kUnansweredMs = 5000;
  const struct {
    size_t senders;
    bool changing;  // every other list one sender short
  } cases[] = {{20, true}, {kMaxClientListEntries, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.senders << " senders" << (c.changing ? ", changing" : ""));
    const fake::Bytes full = ClientListOf(c.senders);
    const fake::Bytes shorter = ClientListOf(c.senders - 1);
    ASSERT_TRUE(receiver.Send(TYPE_CLIENT_LIST, full));
    ASSERT_TRUE(shows(c.senders));
    test::LogCapture log;

    const std::vector<ULONGLONG> answers = ProbeUiDuringFlood(
        kFloodMs, kUnansweredMs,
        [&](int i) { return receiver.Send(TYPE_CLIENT_LIST, c.changing && i % 2 == 0 ? shorter : full); },
        nullptr);
    // How fast answers came is printed, not asserted (the UI thread's felt
    // answer is bounded in the flood test above): a probe left unanswered
    // for seconds is a UI thread taken by the menu's rows.
    ASSERT_FALSE(answers.empty());
    EXPECT_LT(answers.back(), kUnansweredMs) << "a probe went unanswered";
    std::printf("%zu senders%s: %zu probes answered, median %llu ms, 90th percentile %llu ms, slowest %llu ms\n",
                c.senders, c.changing ? ", changing" : "", answers.size(), answers[answers.size() / 2],
                answers[answers.size() * 9 / 10], answers.back());

    // The latest list is shown once the flood is over.
    ASSERT_TRUE(receiver.Send(TYPE_CLIENT_LIST, full));
    EXPECT_TRUE(shows(c.senders));
    const std::string text = log.Text();
    int rebuilds = 0;
    for (size_t at = text.find("ball: rows rebuilt"); at != std::string::npos;
         at = text.find("ball: rows rebuilt", at + 1)) {
      ++rebuilds;
    }
    // A few a second at most; none for a list that does not change.
    EXPECT_LE(rebuilds, c.changing ? kFloodMs / 1000 * 5 + 2 : 0);
  }
  RunOnUi([&] {
    Client().SetCastingPage(nullptr);
    bridge.reset();
  });
}

TEST_F(CastingPageLinkTest, TheDisconnectButtonDropsTheCandidatesNotYetTried) {
  // A casting code's candidates are tried one after the other in the
  // background: the first is held in its handshake, the second is a
  // receiver. The user disconnects meanwhile: neither may connect after.
  fake::HeldListener held;
  ASSERT_TRUE(held.held) << "no connect could be held";
  fake::FakeReceiver receiver;
  ASSERT_TRUE(receiver.Start());
  Client().StartConnectFirstOf({held.address, receiver.Address()}, 100);
  // The connect is in its handshake, held.
  ASSERT_TRUE(held.WaitForHeldConnect(10000)) << "the connect never reached its listener";
  RunOnUi([this] {
    ui::Control* disconnect = FindSubControl(mPage, L"disconnect");
    ASSERT_NE(disconnect, nullptr);
    disconnect->SendEvent(ui::kEventClick);
  });
  held.Release();
  EXPECT_EQ(held.Accept(3000), INVALID_SOCKET) << "the held candidate connected after the disconnect";
  EXPECT_FALSE(receiver.WaitForClient(3000)) << "the next candidate connected after the disconnect";
  EXPECT_FALSE(Client().IsVaid());
}

}  // namespace
