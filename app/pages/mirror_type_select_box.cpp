#include "app/pages/mirror_type_select_box.h"

#include <cwctype>
#include <mutex>

#include "app/pages/casting_page_bridge.h"
#include "app/pages/casting_start.h"
#include "app/pages/page_lookup.h"
#include "app/pages/window_enumerator.h"
#include "base/log.h"
#include "base/startup_trace.h"
#include "base/string_util.h"
#include "engine/media/capture_state.h"
#include "engine/media/record_manager.h"
#include "engine/net/tv_window_messages.h"
#include "ui/core/global_resources.h"
#include "ui/core/window.h"

MirrorTypeSelectBox* g_mirrorTypeSelectBox = nullptr;

namespace {

// The session may be inside a bridge call on its receive thread while the
// page goes away; bridges therefore live as long as the process (one per
// page made, normally one) and drop calls once their page is gone.
CastingPageBridge* KeepBridge(MirrorTypeSelectBox* page) {
  static std::mutex lock;
  static std::vector<std::unique_ptr<CastingPageBridge>> bridges;
  std::lock_guard<std::mutex> hold(lock);
  bridges.push_back(std::make_unique<CastingPageBridge>(page));
  return bridges.back().get();
}

}  // namespace

MirrorTypeSelectBox::MirrorTypeSelectBox()
    : windowListEvent(::CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      mAlive(std::make_shared<std::atomic<bool>>(true)) {
  mWeakSelf = ObtainWeakFlag();
}

MirrorTypeSelectBox::~MirrorTypeSelectBox() {
  windowListRunning = false;
  if (windowListEvent) ::SetEvent(windowListEvent);
  if (windowListThread.joinable()) windowListThread.join();
  if (windowListEvent) ::CloseHandle(windowListEvent);
  // Nothing posted by a worker may reach the page from here on.
  ReleaseWeakFlag();
  mAlive->store(false);
  if (g_mirrorTypeSelectBox == this) g_mirrorTypeSelectBox = nullptr;
  if (mBridge) recordManager.tvClient.SetCastingPage(nullptr);
  ReleaseStart();
  if (ballMenu) CloseBallMenu();
}

MirrorTypeSelectBox* MirrorTypeSelectBox::CreateFromLayout() {
  auto* page = new MirrorTypeSelectBox();
  ui::GlobalResources::FillBoxFromXml(page, kLayout);
  return page;
}

bool MirrorTypeSelectBox::PostToPage(std::function<void()> task, int delayMs) {
  const auto& post = CastingServices().postUiTask;
  if (!post) return false;
  // Bound to the flag taken at construction: workers never touch the
  // page's own flag, which the destructor releases.
  return post(nbase::WeakCallback<std::function<void()>>(mWeakSelf, std::move(task)), delayMs);
}

void MirrorTypeSelectBox::Initialize() {
  if (!filePush) BindFirstBlock();
  if (!window_list) BindSecondBlock();
  if (!mBridge) {
    mBridge = KeepBridge(this);
    recordManager.tvClient.SetCastingPage(mBridge);
  }
  if (InDongleMode()) {
    hidTipContainer = FindSubControlAs<ui::Box>(this, L"hidTipContainer");
    if (hidTipContainer) hidTipContainer->SetVisible(true);
    if (auto* close = FindSubControlAs<ui::Button>(this, L"hidTipContainerClose")) {
      if (close->GetDataID() != L"bound") {
        close->SetDataID(L"bound");
        close->AddClickHandler([this](ui::EventArgs*) {
          if (hidTipContainer) hidTipContainer->SetVisible(false);
          return true;
        });
      }
    }
    const auto& product = CastingServices().osProductName;
    const std::string name = product ? product() : std::string();
    LogPrintf("func:%s,line:%d,system product name %s", __func__, __LINE__, name.c_str());
    SetDeviceName(nbase::Utf8ToWide(name));
  }
  ApplyLanguageFonts();
}

void MirrorTypeSelectBox::BindFirstBlock() {
  filePush = FindSubControlAs<ui::Button>(this, L"filePush");
  if (!filePush) {
    LogPrintf("func:%s,line:%d,filePush missing from the layout", __func__, __LINE__);
    return;
  }
  if (!ballAllowed) filePush->SetVisible(false);
  filePush->AddClickHandler([this](ui::EventArgs*) { return OnFilePush(); });

  mirrorTypeSelect = FindSubControlAs<ui::Box>(this, L"mirrorTypeSelect");
  mirrorContentSelect = FindSubControlAs<ui::Box>(this, L"mirrorContentSelect");
  desktopMirrorStart = FindSubControlAs<ui::Button>(this, L"desktopMirrorStart");
  desktopMirrorStop = FindSubControlAs<ui::Button>(this, L"desktopMirrorStop");
  tvMirrorStart = FindSubControlAs<ui::Button>(this, L"tvMirrorStart");
  tvMirrorStop = FindSubControlAs<ui::Button>(this, L"tvMirrorStop");
  windowOrEntendMirrorReverseContainer = FindSubControlAs<ui::Box>(this, L"windowOrEntendMirrorReverseContainer");
  windowOrExtendMirror = FindSubControlAs<ui::Button>(this, L"windowOrExtendMirror");
  windowOrEntendMirrorReverse = FindSubControlAs<ui::Button>(this, L"windowOrEntendMirrorReverse");
  enterWindowPage = FindSubControlAs<ui::Button>(this, L"enterWindowPage");
  returnToLastPage = FindSubControlAs<ui::Button>(this, L"returnToLastPage");
  windowOrExtendMirrorStart = FindSubControlAs<ui::Button>(this, L"windowOrExtendMirrorStart");
  windowOrExtendMirrorStop = FindSubControlAs<ui::Button>(this, L"windowOrExtendMirrorStop");
  extendScreenThumbnail = FindSubControlAs<ui::CheckBox>(this, L"extendScreenThumbnail");
  device_name = FindSubControlAs<ui::Label>(this, L"device_name");
  device_ip = FindSubControlAs<ui::Label>(this, L"device_ip");
  disconnect = FindSubControlAs<ui::Button>(this, L"disconnect");
  ball = FindSubControlAs<ui::Button>(this, L"ball");
  circleProgress = FindSubControlAs<ui::CircleProgress>(this, L"circleprogress");

  const bool dongle = InDongleMode();
  ScreenRecoder& recorder = recordManager.mScreenRecoder;
  if (desktopMirrorStart) {
    desktopMirrorStart->AddClickHandler([this, dongle, &recorder](ui::EventArgs*) {
      RestartCastPhases();
      MarkStartupPhase(kPhaseCastClick);
      recorder.mCaptureMode = 0;
      recorder.mShareWnd = nullptr;
      if (dongle) {
        OnRecordStart(0, true);
        return true;
      }
      const auto& vmonitor = CastingServices().setVMonitorStatus;
      if (vmonitor) vmonitor(0);
      m_nDisplay = 0;
      // The start thread goes first: the casting look (a refresh of the
      // window list among it) is the UI thread's work, and nothing of the
      // start waits for it.
      OnRecordStart(false);
      OnShareStartUIChange();
      return true;
    });
  }
  auto stopHandler = [this, dongle](ui::EventArgs*) {
    if (dongle) {
      OnRecordStop(0);
    } else {
      OnRecordStop(true);
    }
    return true;
  };
  if (desktopMirrorStop) desktopMirrorStop->AddClickHandler(stopHandler);
  if (windowOrEntendMirrorReverse) windowOrEntendMirrorReverse->AddClickHandler(stopHandler);
  if (tvMirrorStart) {
    tvMirrorStart->AddClickHandler(
        ToWeakCallback([this](ui::EventArgs* args) { return OnTvMirrorStartClicked(args); }));
  }
  if (tvMirrorStop) {
    tvMirrorStop->AddClickHandler(
        ToWeakCallback([this](ui::EventArgs* args) { return OnTvMirrorStopClicked(args); }));
  }
  if (windowOrExtendMirror) {
    windowOrExtendMirror->AddClickHandler(
        [this](ui::EventArgs* args) { return OnWindowOrExtendClicked(args); });
  }
  if (enterWindowPage) {
    enterWindowPage->AddClickHandler([this](ui::EventArgs*) {
      windowPageOpened = true;
      WakeWindowList();
      if (mirrorTypeSelect) mirrorTypeSelect->SetVisible(false);
      if (mirrorContentSelect) mirrorContentSelect->SetVisible(true);
      return true;
    });
  }
  if (returnToLastPage) {
    returnToLastPage->AddClickHandler([this](ui::EventArgs*) {
      const int state = recordManager.mCastState.load();
      const int mode = recordManager.mScreenRecoder.mCaptureMode.load();
      // Back without a window or extended-screen cast running: the middle
      // tile shows its start button again, not a stop icon for nothing.
      if ((state != 0 && mode == 0) || state == 0) {
        if (windowOrExtendMirror) windowOrExtendMirror->SetVisible(true);
        if (windowOrEntendMirrorReverseContainer) {
          windowOrEntendMirrorReverseContainer->SetVisible(false);
        }
        if (state == 0 && tvMirrorStart) tvMirrorStart->SetEnabled(true);
      }
      if (mirrorTypeSelect) mirrorTypeSelect->SetVisible(true);
      if (mirrorContentSelect) mirrorContentSelect->SetVisible(false);
      return true;
    });
  }
  if (windowOrExtendMirrorStart) {
    windowOrExtendMirrorStart->AddClickHandler([this, dongle](ui::EventArgs*) {
      if (dongle) {
        OnRecordStart(0, true);
      } else {
        OnWindowShareStartUIChange();
        OnRecordStart(false);
      }
      return true;
    });
  }
  if (windowOrExtendMirrorStop) {
    windowOrExtendMirrorStop->AddClickHandler([this, dongle, &recorder](ui::EventArgs*) {
      recorder.mShareWnd = nullptr;
      if (dongle) {
        OnRecordStop(0);
      } else {
        OnRecordStop(true);
      }
      return true;
    });
  }
  if (extendScreenThumbnail) {
    extendScreenThumbnail->AddSelectHandler([this](ui::EventArgs*) {
      SetScreenViewExtend();
      return true;
    });
    extendScreenThumbnail->AddUnselectHandler([](ui::EventArgs*) {
      LogPrintf("func:%s,line:%d,extended screen unselected", "extendScreenThumbnail", __LINE__);
      return true;
    });
  }
  if (circleProgress) {
    circleProgress->AddClickHandler(
        [this](ui::EventArgs* args) { return OnRefreshClicked(args); });
    circleProgress->SetIndicator(L"refresh.png");
  }
  if (ball) {
    ball->AddClickHandler([this](ui::EventArgs*) { return OnBallClicked(); });
  }

  if (dongle) {
    if (disconnect) disconnect->SetVisible(false);
    if (device_ip) device_ip->SetVisible(false);
    if (device_name) device_name->SetHorAlignType(ui::kHorAlignCenter);
    if (auto* center = FindSubControlAs<ui::Control>(this, L"centerControl")) center->SetVisible(true);
    if (auto* icon = FindSubControlAs<ui::Box>(this, L"device_icon_box")) {
      icon->SetFloat(true);
      icon->ArrangeAncestor();
    }
  } else if (disconnect) {
    disconnect->AddClickHandler([this](ui::EventArgs*) {
      OnDisconnect();
      return true;
    });
  }
}

void MirrorTypeSelectBox::BindSecondBlock() {
  window_list = FindSubControlAs<ui::VirtualTileBox>(this, L"window_list");
  if (!window_list) {
    LogPrintf("func:%s,line:%d,window_list missing from the layout", __func__, __LINE__);
    return;
  }
  windowItemProvider = std::make_unique<WindowItemProvider>(kWindowItemLayout);
  windowItemProvider->SetPoster([this](std::function<void()> task) {
    return PostToPage(std::move(task), 0);
  });
  window_list->SetDataProvider(windowItemProvider.get());
  windowItemProvider->SetTileBox(window_list);
  window_list->AddSelectHandler(
      ToWeakCallback([this](ui::EventArgs* args) { return OnWindowSelected(args); }));
  windowListThread = std::thread([this] { GetWindowListThread(); });
}

void MirrorTypeSelectBox::SetDeviceName(const std::wstring& name) {
  if (!device_name) device_name = FindSubControlAs<ui::Label>(this, L"device_name");
  if (device_name) device_name->SetText(name);
}

std::wstring MirrorTypeSelectBox::GetDeviceName() const {
  return device_name ? device_name->GetText() : std::wstring();
}

void MirrorTypeSelectBox::SetDeviceIp(const std::wstring& address) {
  if (device_ip) device_ip->SetText(address);
}

void MirrorTypeSelectBox::SetBallAllowed(bool allowed) {
  ballAllowed = allowed;
  if (filePush) filePush->SetVisible(allowed);
  if (!allowed) {
    if (ball) ball->SetVisible(false);
    if (ballMenu) CloseBallMenu();
  }
}

void MirrorTypeSelectBox::EnableTvMirrorButtons() {
  if (tvMirrorStart) tvMirrorStart->SetEnabled(true);
  if (tvMirrorStop) tvMirrorStop->SetEnabled(true);
}

void MirrorTypeSelectBox::CloseBallMenu() {
  BallMenu* menu = ballMenu;
  ballMenu = nullptr;
  if (menu) menu->CloseMenu();
}

void MirrorTypeSelectBox::ShowBall() {
  if (!ball || ball->IsVisible()) return;
  if (ballAllowed) ball->SetVisible(true);
  if (ballMenu) CloseBallMenu();
}

void MirrorTypeSelectBox::ShowBallIfMenuClosed() {
  if (!ballMenu) ShowBall();
}

void MirrorTypeSelectBox::HideBall() {
  if (ball) ball->SetVisible(false);
  if (ballMenu) CloseBallMenu();
}

void MirrorTypeSelectBox::UpdateBallList(const std::vector<ClientListEntry>& list, int count) {
  if (ball) ball->SetText(std::to_wstring(count));
  if (ballMenu) ballMenu->PostRefreshList(list);
}

void MirrorTypeSelectBox::RefreshBallButtons() {
  if (ballMenu) ballMenu->PostUpdateSwitchButtons();
}

void MirrorTypeSelectBox::OnBallMenuClosed(BallMenu* menu) {
  if (ballMenu == menu) ballMenu = nullptr;
}

bool MirrorTypeSelectBox::OnBallClicked() {
  if (!ball) return true;
  ball->SetVisible(false);
  const RECT pos = ball->GetPos();
  POINT point = {pos.left - 10, pos.top - 150};
  if (ui::Window* window = GetWindow()) ::ClientToScreen(window->GetHWND(), &point);
  const auto& open = CastingServices().openBallMenu;
  if (!open) {
    LogPrintf("func:%s,line:%d,no ball menu", __func__, __LINE__);
    return true;
  }
  if (ballMenu) CloseBallMenu();
  ballMenu = open(this, point);
  return true;
}

void MirrorTypeSelectBox::OnDisconnect() {
  LogPrintf("func:%s,line:%d,disconnect", __func__, __LINE__);
  mEndedHere = true;
  mEndedHereGeneration = recordManager.tvClient.Generation();
  StopCastingForDisconnect();
  // The candidates of a typed casting code may still be tried: they go too.
  recordManager.tvClient.Disconnect();
  HideBallForDisconnect();
}

void MirrorTypeSelectBox::OnConnectionEnded(uint32_t generation) {
  LogPrintf("func:%s,line:%d,connection %u ended", __func__, __LINE__, generation);
  StopCastingForDisconnect();
  recordManager.tvClient.CloseConnection(generation);
  HideBallForDisconnect();
}

void MirrorTypeSelectBox::StopCastingForDisconnect() {
  if (recordManager.mCastState.load() == 2) {
    recordManager.ReleaseH264Player();
    const auto& post = CastingServices().postMainMessage;
    if (post) post(WM_TV_CONTROLLER_SCREEN_STOP, 0, 0);
  }
  OnRecordStop(true);
  OnShareStopUIChange();
}

void MirrorTypeSelectBox::HideBallForDisconnect() {
  if (ball) ball->SetVisible(false);
  if (ballMenu) CloseBallMenu();
}

void MirrorTypeSelectBox::ResetWindowList(WindowEnumerator& enumerator) {
  enumerator.Refresh();
  clickedItemInfo = WindowItem();
  if (!windowItemProvider) return;
  windowItemProvider->SetSelectIndex(-1);
  windowItemProvider->SetWindowList(enumerator.List());
}

void MirrorTypeSelectBox::ShowDesktopTiles(bool casting) {
  if (desktopMirrorStart) desktopMirrorStart->SetVisible(!casting);
  if (desktopMirrorStop) desktopMirrorStop->SetVisible(casting);
  if (windowOrExtendMirror) windowOrExtendMirror->SetVisible(true);
  if (windowOrEntendMirrorReverseContainer) windowOrEntendMirrorReverseContainer->SetVisible(false);
  if (windowOrExtendMirrorStart) {
    windowOrExtendMirrorStart->SetVisible(true);
    windowOrExtendMirrorStart->SetEnabled(false);
  }
  if (windowOrExtendMirrorStop) windowOrExtendMirrorStop->SetVisible(false);
  if (tvMirrorStart) tvMirrorStart->SetEnabled(!casting);
}

void MirrorTypeSelectBox::OnShareStartUIChange() {
  ShowDesktopTiles(true);
  ResetWindowList(WindowEnumerator::ForShareStart());
  if (extendScreenThumbnail) extendScreenThumbnail->Selected(false, false);
}

void MirrorTypeSelectBox::OnShareStopUIChange() {
  ShowDesktopTiles(false);
  ResetWindowList(WindowEnumerator::ForShareStop());
  if (extendScreenThumbnail) extendScreenThumbnail->Selected(false, true);
}

void MirrorTypeSelectBox::OnWindowShareStartUIChange() {
  if (desktopMirrorStart) desktopMirrorStart->SetVisible(true);
  if (desktopMirrorStop) desktopMirrorStop->SetVisible(false);
  if (windowOrExtendMirror) windowOrExtendMirror->SetVisible(false);
  if (windowOrEntendMirrorReverseContainer) windowOrEntendMirrorReverseContainer->SetVisible(true);
  if (windowOrExtendMirrorStart) windowOrExtendMirrorStart->SetVisible(false);
  if (windowOrExtendMirrorStop) windowOrExtendMirrorStop->SetVisible(true);
}

void MirrorTypeSelectBox::OnWindowOrExtendSelected() {
  const bool castingDesktop = recordManager.mCastState.load() == 1 &&
                              recordManager.mScreenRecoder.mCaptureMode.load() == 0;
  if (castingDesktop) {
    if (desktopMirrorStart) desktopMirrorStart->SetVisible(true);
    if (desktopMirrorStop) desktopMirrorStop->SetVisible(false);
    if (windowOrExtendMirrorStop) windowOrExtendMirrorStop->SetVisible(true);
  }
  if (windowOrExtendMirrorStart) {
    windowOrExtendMirrorStart->SetEnabled(true);
    if (castingDesktop) windowOrExtendMirrorStart->SetVisible(false);
  }
}

void MirrorTypeSelectBox::SetTVMirror() {
  if (desktopMirrorStart) desktopMirrorStart->SetEnabled(false);
  DisableWindowShareButton();
  if (tvMirrorStart) tvMirrorStart->SetVisible(false);
  if (tvMirrorStop) {
    tvMirrorStop->SetVisible(true);
    tvMirrorStop->SetEnabled(true);
  }
}

void MirrorTypeSelectBox::ResetTVMirror() {
  if (desktopMirrorStart) desktopMirrorStart->SetEnabled(true);
  if (windowOrExtendMirror) windowOrExtendMirror->SetEnabled(true);
  if (tvMirrorStart) {
    tvMirrorStart->SetVisible(true);
    tvMirrorStart->SetEnabled(true);
  }
  if (tvMirrorStop) tvMirrorStop->SetVisible(false);
}

void MirrorTypeSelectBox::DisableWindowShareButton() {
  if (!windowOrExtendMirror) return;
  const auto& dp = CastingServices().dongleIsDp;
  if (InDongleMode() && dp && dp()) {
    // Greyed but clickable: a click explains why it cannot be used.
    windowOrExtendMirror->SetStateColor(ui::kControlStateNormal, L"bkGray");
  } else {
    windowOrExtendMirror->SetEnabled(false);
  }
}

void MirrorTypeSelectBox::ApplyLanguageFonts() {
  const auto& font = CastingServices().pageFont;
  if (!font) return;
  if (!label_share_desktop) label_share_desktop = FindSubControlAs<ui::Label>(this, L"label_share_desktop");
  if (!label_share_window) label_share_window = FindSubControlAs<ui::Label>(this, L"label_share_window");
  if (!label_tvmirror) label_tvmirror = FindSubControlAs<ui::Label>(this, L"label_tvmirror");
  const std::wstring captions = font(0);
  const std::wstring buttons = font(1);
  for (ui::Label* label : {label_share_desktop, label_share_window, label_tvmirror}) {
    if (label && !captions.empty()) {
      label->SetFont(captions);
      label->Invalidate();
    }
  }
  for (ui::Button* button : {desktopMirrorStart, windowOrExtendMirror, tvMirrorStart}) {
    if (button && !buttons.empty()) {
      button->SetFont(buttons);
      button->Invalidate();
    }
  }
}

bool MirrorTypeSelectBox::OnFilePush() {
  const CastingPageServices& s = CastingServices();
  const std::wstring base = s.fileServerBaseAddress ? s.fileServerBaseAddress() : std::wstring();
  if (base.empty()) {
    if (s.showToast) {
      s.showToast(L"msg_edition_toast.xml", L"STRID_FILE_SAMENET", true, 3000, L"white");
    }
    return true;
  }
  const int rule = s.ensureFirewallRule ? s.ensureFirewallRule() : 0;
  if (rule == 0) {
    if (s.showFilePushWindow) s.showFilePushWindow(base);
  } else if (s.showAdminTip) {
    s.showAdminTip();
  }
  return true;
}
