// Where the receiver pages meet the casting page: the connected receiver's
// name and address written into it, the control ball opened from it and
// closed again, and its disconnect button against connects still under way.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/pages/ball_expand_wnd.h"
#include "app/pages/casting_page_services.h"
#include "app/pages/device_list_box.h"
#include "app/pages/mirror_type_select_box.h"
#include "app/pages/page_lookup.h"
#include "engine/media/record_manager.h"
#include "engine/net/receiver_registry.h"
#include "engine/net/receiver_state.h"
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
  ASSERT_TRUE(receiver.Start());
  Client().StartConnect(receiver.Address());
  ASSERT_TRUE(WaitFor([&] {
    return Client().IsVaid() && Client().PeerAddr().sin_port == receiver.Address().sin_port;
  }));
  const ReceiverInfo info = MakeReceiver(L"127.0.0.1", L"Board room", receiver.Address());
  ReceiverRegistry::Instance().Update(&info);

  RunOnUi([this] {
    DeviceListBox::OnDeviceConnectSucceed();
    EXPECT_EQ(PageText(L"device_name"), L"Board room");
    EXPECT_EQ(PageText(L"device_ip"), L"127.0.0.1");
  });

  // A receiver discovery does not know: the address only, the name stays.
  ReceiverRegistry::Instance().Clear();
  RunOnUi([this] {
    FindSubControlAs<ui::Label>(mPage, L"device_ip")->SetText(L"");
    DeviceListBox::OnDeviceConnectSucceed();
    EXPECT_EQ(PageText(L"device_name"), L"Board room");
    EXPECT_EQ(PageText(L"device_ip"), L"127.0.0.1");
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
