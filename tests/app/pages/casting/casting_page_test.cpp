// The casting page built from its layout: controls, the idempotent
// initialisation, the control changes of every page operation, the ball and
// the file push.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "app/pages/casting_start.h"
#include "engine/media/record_manager.h"
#include "engine/net/receiver_state.h"
#include "tests/app/pages/casting/casting_page_fixture.h"
#include "ui/controls/check_box.h"
#include "ui/controls/label.h"

namespace {

using casting_test::NoticeLog;
using casting_test::PageHost;

// Builds a page in a PageHost, works it through its public operations and through clicks, then
// reads back visibility, enabled state and label text, or what the NoticeLog recorded. No receiver
// takes part: where a test needs a cast in progress, it writes the state straight into
// recordManager. That object and g_receiverEdition are process-wide, so the fixture sets them
// before the page is built and clears them afterwards. A test that needs other services installs
// an adjusted set, and builds the host anew when the page has to see them while it is being built.
class CastingPage : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed before the page exists, so that whatever the page asks for while it is being built
    // already lands in log.
    SetCastingPageServices(casting_test::RecordingServices(&log));
    g_receiverEdition = 2;
    recordManager.mCastState = 0;
    recordManager.mScreenRecoder.mCaptureMode = 0;
    host = std::make_unique<PageHost>();
  }
  void TearDown() override {
    // The page goes first, while the services it was using are still installed.
    host.reset();
    SetCastingPageServices(casting_test::RecordingServices(&spare));
    recordManager.mCastState = 0;
    g_receiverEdition = 0;
  }

  // A control that is absent and one that is not a label both give "<missing>", since dynamic_cast
  // of a null pointer is null. The comparison then fails with readable text instead of a crash.
  std::wstring Text(const std::wstring& name) {
    auto* label = dynamic_cast<ui::Label*>(host->Find(name));
    return label ? label->GetText() : L"<missing>";
  }

  NoticeLog log;
  NoticeLog spare;
  // Declared after the logs, so that a host still held when the fixture is destroyed goes before
  // them.
  std::unique_ptr<PageHost> host;
};

TEST_F(CastingPage, BuildsFromItsLayoutWithTheFirstViewShown) {
  ASSERT_NE(host->page(), nullptr);
  EXPECT_EQ(g_mirrorTypeSelectBox, host->page());
  for (const wchar_t* name :
       {L"mirrorTypeSelect", L"desktopMirrorStart", L"windowOrExtendMirror", L"tvMirrorStart",
        L"filePush", L"disconnect", L"device_name", L"device_ip"}) {
    SCOPED_TRACE(testing::Message() << casting_test::Narrow(name));
    EXPECT_TRUE(host->Visible(name));
  }
  // Reverse casting's stop shows only while the receiver's picture is shown.
  for (const wchar_t* name : {L"mirrorContentSelect", L"desktopMirrorStop", L"tvMirrorStop", L"ball",
                              L"windowOrEntendMirrorReverseContainer", L"hidTipContainer"}) {
    SCOPED_TRACE(testing::Message() << casting_test::Narrow(name));
    EXPECT_FALSE(host->Visible(name));
  }
  // Stays disabled until a window or the extended screen is picked; OnWindowOrExtendSelected
  // enables it, as the table of operations below checks.
  EXPECT_FALSE(host->Enabled(L"windowOrExtendMirrorStart"));
  EXPECT_EQ(Text(L"device_ip"), L"IP地址");
  EXPECT_EQ(Text(L"desktopMirrorStart"), L"One-click Casting");
  EXPECT_EQ(Text(L"ball"), L"0");
}

TEST_F(CastingPage, SecondInitializeBindsNothingTwice) {
  // A second binding could not be seen on the page itself, but it would make the single click
  // below raise the toast twice.
  host->page()->Initialize();
  host->Click(L"filePush");
  casting_test::PumpFor(50);
  EXPECT_EQ(log.Toasts(L"STRID_FILE_SAMENET"), 1u) << "one handler behind the button";
}

TEST_F(CastingPage, DeviceNameAndAddressLine) {
  host->page()->SetDeviceName(L"Room A");
  host->page()->SetDeviceIp(L"192.168.1.20");
  EXPECT_EQ(Text(L"device_name"), L"Room A");
  EXPECT_EQ(Text(L"device_ip"), L"192.168.1.20");
}

// A long receiver name ends in an ellipsis: the address and the disconnect
// button stay on the page.
TEST_F(CastingPage, ALongNameLeavesTheDisconnectButtonOnThePage) {
  // Even at 8 pixels a letter, 120 letters fill 960 pixels, the whole width of the page, so the
  // name has to be cut.
  host->page()->SetDeviceName(std::wstring(120, L'W'));
  host->page()->SetDeviceIp(L"192.168.1.20");
  // The texts have just changed, so the positions must be worked out again before they are read.
  host->Arrange();
  const RECT name = host->Find(L"device_name")->GetPos();
  const RECT ip = host->Find(L"device_ip")->GetPos();
  const RECT disconnect = host->Find(L"disconnect")->GetPos();
  const RECT line = host->Find(L"device_line")->GetPos();
  // The four checks form a chain from left to right: name, address, button, end of the line. An
  // overlap or a push past the edge breaks one of the links.
  EXPECT_LE(name.right, ip.left);
  EXPECT_LE(ip.right, disconnect.left);
  EXPECT_LE(disconnect.right, line.right);
  EXPECT_GT(disconnect.left, line.left);
}

// Visible / enabled of the controls each operation changes.
struct Expect {
  const wchar_t* name;
  int visible;  // -1: not checked
  // Follows the same rule as visible. {1, 0} means shown but greyed out, and {-1, 0} compares the
  // enabled state alone.
  int enabled;
};

// run may chain several operations; expect describes the page after the last of them.
struct ChangeCase {
  const char* operation;
  std::function<void(MirrorTypeSelectBox*)> run;
  std::vector<Expect> expect;
};

TEST_F(CastingPage, ControlChangesOfEachOperation) {
  const std::vector<ChangeCase> cases = {
      {"OnShareStartUIChange", [](MirrorTypeSelectBox* p) { p->OnShareStartUIChange(); },
       {{L"desktopMirrorStart", 0, -1}, {L"desktopMirrorStop", 1, -1},
        {L"windowOrExtendMirror", 1, -1}, {L"windowOrEntendMirrorReverseContainer", 0, -1},
        {L"windowOrExtendMirrorStart", 1, 0}, {L"windowOrExtendMirrorStop", 0, -1},
        {L"tvMirrorStart", -1, 0}}},
      {"OnShareStopUIChange", [](MirrorTypeSelectBox* p) { p->OnShareStopUIChange(); },
       {{L"desktopMirrorStart", 1, -1}, {L"desktopMirrorStop", 0, -1},
        {L"windowOrExtendMirror", 1, -1}, {L"windowOrEntendMirrorReverseContainer", 0, -1},
        {L"windowOrExtendMirrorStart", 1, 0}, {L"windowOrExtendMirrorStop", 0, -1},
        {L"tvMirrorStart", -1, 1}}},
      {"OnWindowShareStartUIChange",
       [](MirrorTypeSelectBox* p) { p->OnWindowShareStartUIChange(); },
       {{L"desktopMirrorStart", 1, -1}, {L"desktopMirrorStop", 0, -1},
        {L"windowOrExtendMirror", 0, -1}, {L"windowOrEntendMirrorReverseContainer", 1, -1},
        {L"windowOrExtendMirrorStart", 0, -1}, {L"windowOrExtendMirrorStop", 1, -1}}},
      {"OnWindowOrExtendSelected idle",
       [](MirrorTypeSelectBox* p) { p->OnWindowOrExtendSelected(); },
       {{L"windowOrExtendMirrorStart", 1, 1}, {L"windowOrExtendMirrorStop", 0, -1}}},
      {"OnWindowOrExtendSelected casting the desktop",
       [](MirrorTypeSelectBox* p) {
         // Starts from the look of a desktop cast, so that the selection has a stop button to turn
         // back into a start button. The cast state is 1 just for the call: the idle case above
         // shows the start button for the window, this one its stop button.
         p->OnShareStartUIChange();
         recordManager.mCastState = 1;
         p->OnWindowOrExtendSelected();
         // Put back at once, because the page of the next case is built with whatever state is
         // left here.
         recordManager.mCastState = 0;
       },
       {{L"desktopMirrorStart", 1, -1}, {L"desktopMirrorStop", 0, -1},
        {L"windowOrExtendMirrorStart", 0, 1}, {L"windowOrExtendMirrorStop", 1, -1}}},
      {"SetTVMirror", [](MirrorTypeSelectBox* p) { p->SetTVMirror(); },
       {{L"desktopMirrorStart", -1, 0}, {L"windowOrExtendMirror", -1, 0},
        {L"tvMirrorStart", 0, -1}, {L"tvMirrorStop", 1, 1}}},
      {"ResetTVMirror",
       [](MirrorTypeSelectBox* p) {
         // Gives the reset something to undo: two disabled tiles and a stop button in place of the
         // start button.
         p->SetTVMirror();
         p->ResetTVMirror();
       },
       {{L"desktopMirrorStart", -1, 1}, {L"windowOrExtendMirror", -1, 1},
        {L"tvMirrorStart", 1, 1}, {L"tvMirrorStop", 0, -1}}},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.operation);
    // Gives the case a fresh page, so no operation inherits the changes of the one before. The new
    // host is built before the old one is destroyed, so two pages exist for a moment.
    host = std::make_unique<PageHost>();
    // Both views shown, so every control's own visibility can be read.
    host->Find(L"mirrorContentSelect")->SetVisible(true);
    c.run(host->page());
    for (const Expect& e : c.expect) {
      SCOPED_TRACE(testing::Message() << casting_test::Narrow(e.name));
      // The guard keeps -1 out of the comparison, where it would otherwise count as "expected
      // hidden".
      if (e.visible >= 0) {
        EXPECT_EQ(host->Visible(e.name), e.visible == 1);
      }
      if (e.enabled >= 0) {
        EXPECT_EQ(host->Enabled(e.name), e.enabled == 1);
      }
    }
  }
}

TEST_F(CastingPage, BackArrowWithoutACastRestoresTheMiddleTile) {
  // Opening the second view also disables reverse casting, so the way back has to restore three
  // things: the view, the middle tile and that button.
  host->Click(L"windowOrExtendMirror");
  EXPECT_TRUE(host->Visible(L"mirrorContentSelect"));
  EXPECT_FALSE(host->Visible(L"mirrorTypeSelect"));
  EXPECT_FALSE(host->Enabled(L"tvMirrorStart"));
  host->Click(L"returnToLastPage");
  EXPECT_TRUE(host->Visible(L"mirrorTypeSelect"));
  EXPECT_TRUE(host->Visible(L"windowOrExtendMirror"));
  EXPECT_FALSE(host->Visible(L"windowOrEntendMirrorReverseContainer"));
  EXPECT_TRUE(host->Enabled(L"tvMirrorStart"));
}

TEST_F(CastingPage, BackArrowWhileCastingAWindowKeepsTheStopIcon) {
  host->Click(L"windowOrExtendMirror");
  host->page()->OnWindowShareStartUIChange();
  // These two values are what sets this test apart from the previous one: with both at 0, the same
  // click on the back arrow brings the plain tile back.
  recordManager.mCastState = 1;
  recordManager.mScreenRecoder.mCaptureMode = 2;
  host->Click(L"returnToLastPage");
  EXPECT_TRUE(host->Visible(L"windowOrEntendMirrorReverseContainer"));
  EXPECT_FALSE(host->Visible(L"windowOrExtendMirror"));
  recordManager.mCastState = 0;
  // TearDown resets the cast state but not the capture mode, so the mode is put back here.
  recordManager.mScreenRecoder.mCaptureMode = 0;
}

TEST_F(CastingPage, BallFollowsTheReceiversPermission) {
  MirrorTypeSelectBox* page = host->page();
  // The number on the ball comes from the second argument, not from the length of the list: an
  // empty list with 3 shows "3".
  page->UpdateBallList({}, 3);
  EXPECT_EQ(Text(L"ball"), L"3");
  page->ShowBall();
  EXPECT_TRUE(host->Visible(L"ball"));
  page->HideBall();
  EXPECT_FALSE(host->Visible(L"ball"));
  // Withdrawing the permission hides the file push button as well and turns the next ShowBall into
  // a call without effect.
  page->SetBallAllowed(false);
  EXPECT_FALSE(host->Visible(L"filePush"));
  page->ShowBall();
  EXPECT_FALSE(host->Visible(L"ball")) << "not allowed below receiver version 30";
  page->SetBallAllowed(true);
  EXPECT_TRUE(host->Visible(L"filePush"));
}

// Counts the calls and keeps the length of each list it is handed. CloseMenu does not report back
// through OnBallMenuClosed, so a page that closes this menu has to drop its pointer by itself.
class FakeBallMenu : public BallMenu {
 public:
  void CloseMenu() override { ++closed; }
  void ShowMenu(bool show) override { shown = show; }
  void PostRefreshList(const std::vector<ClientListEntry>& list) override {
    lists.push_back(list.size());
  }
  void PostUpdateSwitchButtons() override { ++switches; }
  int closed = 0;
  int switches = 0;
  bool shown = true;
  std::vector<size_t> lists;
};

TEST_F(CastingPage, BallClickOpensTheMenuAndItsClosingIsForgotten) {
  FakeBallMenu menu;
  POINT at = {-1, -1};
  CastingPageServices s = casting_test::RecordingServices(&log);
  s.openBallMenu = [&](MirrorTypeSelectBox*, POINT point) -> BallMenu* {
    at = point;
    return &menu;
  };
  SetCastingPageServices(s);
  MirrorTypeSelectBox* page = host->page();
  page->ShowBall();
  host->Click(L"ball");
  // The ball gives way to the menu it opened.
  EXPECT_FALSE(host->Visible(L"ball"));
  ASSERT_EQ(page->GetBallMenu(), &menu);
  // With a menu open, the update goes on to it: two entries arrive as one list of length 2.
  page->UpdateBallList(std::vector<ClientListEntry>(2), 2);
  page->RefreshBallButtons();
  EXPECT_EQ(menu.lists, std::vector<size_t>{2});
  EXPECT_EQ(menu.switches, 1);

  FakeBallMenu other;
  // The page compares the pointer it is given with the one it holds, so a late notice from an
  // older menu cannot drop the current one.
  page->OnBallMenuClosed(&other);
  EXPECT_EQ(page->GetBallMenu(), &menu) << "another menu's close leaves this one";
  page->OnBallMenuClosed(&menu);
  EXPECT_EQ(page->GetBallMenu(), nullptr);

  host->Click(L"ball");
  // Hiding the ball closes an open menu and forgets it. The page outlives this test's local menus
  // until TearDown, so it must not end the test holding one of them.
  page->HideBall();
  EXPECT_EQ(menu.closed, 1);
  EXPECT_EQ(page->GetBallMenu(), nullptr);
}

TEST_F(CastingPage, FilePushOpensTheWindowOrExplainsWhyNot) {
  // The recording services offer no file server address as installed, so the click ends in the
  // toast.
  host->Click(L"filePush");
  EXPECT_EQ(log.Toasts(L"STRID_FILE_SAMENET"), 1u);

  int adminTips = 0;
  std::vector<std::wstring> opened;
  int rule = 0;
  CastingPageServices s = casting_test::RecordingServices(&log);
  s.fileServerBaseAddress = [] { return std::wstring(L"http://192.168.77.1:8080"); };
  // rule is captured by reference, so the later change from 0 to 5 takes effect without installing
  // the services again.
  s.ensureFirewallRule = [&] { return rule; };
  s.showFilePushWindow = [&](const std::wstring& base) { opened.push_back(base); };
  s.showAdminTip = [&] { ++adminTips; };
  SetCastingPageServices(s);
  host->Click(L"filePush");
  EXPECT_EQ(opened, std::vector<std::wstring>{L"http://192.168.77.1:8080"});
  // With an address present but a firewall result other than 0, the window stays closed and the
  // administrator tip appears instead.
  rule = 5;
  host->Click(L"filePush");
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(adminTips, 1);
  // Still the one toast from the first click: neither of the later clicks took the path for a
  // missing address.
  EXPECT_EQ(log.Toasts(L"STRID_FILE_SAMENET"), 1u);
}

TEST_F(CastingPage, DongleModeShowsThisPcAndHidesTheNetworkControls) {
  CastingPageServices s = casting_test::RecordingServices(&log);
  s.isDongleMode = [] { return true; };
  s.osProductName = [] { return std::string("Windows 10 Pro"); };
  SetCastingPageServices(s);
  // The page from SetUp was built outside dongle mode, so a new one is needed to see the mode's
  // effect on the controls.
  host = std::make_unique<PageHost>();
  EXPECT_FALSE(host->Visible(L"disconnect"));
  EXPECT_FALSE(host->Visible(L"device_ip"));
  EXPECT_TRUE(host->Visible(L"centerControl"));
  EXPECT_TRUE(host->Visible(L"hidTipContainer"));
  EXPECT_EQ(Text(L"device_name"), L"Windows 10 Pro");
  host->Click(L"hidTipContainerClose");
  EXPECT_FALSE(host->Visible(L"hidTipContainer"));
}

TEST_F(CastingPage, DongleStartIsGuardedAndTheGuardComesBack) {
  bool connected = false;
  CastingPageServices s = casting_test::RecordingServices(&log);
  s.isDongleMode = [] { return true; };
  // Captured by reference, so that the test can connect the dongle halfway through without
  // installing the services again.
  s.dongleConnected = [&connected] { return connected; };
  s.dongleErrorBits = [] { return static_cast<uint8_t>(0); };
  SetCastingPageServices(s);
  host = std::make_unique<PageHost>();
  MirrorTypeSelectBox* page = host->page();

  page->OnRecordStart(0, false);
  EXPECT_TRUE(host->Visible(L"desktopMirrorStart")) << "no receiver behind the dongle: ignored";

  connected = true;
  // State 2 is reverse casting, which has to be closed before a cast of this PC may start; hence
  // the tip instead of a cast.
  recordManager.mCastState = 2;
  page->OnRecordStart(0, false);
  // Lets tasks the refusal may have posted run before the tips are counted.
  casting_test::PumpFor(50);
  EXPECT_EQ(log.Tips(L"STRID_TV_MIRROR_CLOSE_FIRST"), 1u);
  EXPECT_TRUE(g_dongleStartStopIdle.load()) << "a refused start does not keep the guard down";
  EXPECT_TRUE(host->Visible(L"desktopMirrorStart"));

  // Stop while nothing is cast: the page resets and the guard is up again.
  recordManager.mCastState = 0;
  // Gives the page the look of a cast by hand. Without it the start button would be visible
  // anyway, and the check after the stop would prove nothing.
  page->OnShareStartUIChange();
  page->OnRecordStop(0);
  EXPECT_TRUE(host->Visible(L"desktopMirrorStart"));
  EXPECT_TRUE(g_dongleStartStopIdle.load());
}

TEST_F(CastingPage, PagePointerIsClearedWithThePage) {
  // The page is destroyed with its host, and the global pointer must not outlive it. The second
  // reset in TearDown then finds an empty pointer and does nothing.
  host.reset();
  EXPECT_EQ(g_mirrorTypeSelectBox, nullptr);
}

}  // namespace
