/*
 * Runs the main window of dongle mode: it connects the dongle's packet handlers to the window,
 * shows the state of the link and takes the engine's window messages. Status reports arrive on the
 * reader thread, which stores them in the g_hid globals and queues UpdateConnectView for the UI
 * thread. A connect timer supplies the failure when no report settles the matter. InitWindow
 * registers the handlers before it starts opening the link, and OnClose stops the reports and says
 * goodbye to the dongle before the window goes.
 */
#include "app/shell/dui_hid_form.h"

#include <dbt.h>
#include <process.h>

#include <cwchar>

#include "app/pages/mirror_type_select_box.h"
#include "app/shell/app_globals.h"
#include "app/shell/dongle_handlers.h"
#include "app/shell/main_window_notices.h"
#include "app/shell/tray_icon.h"
#include "base/log.h"
#include "engine/devices/driver_helper.h"
#include "engine/media/record_manager.h"
#include "engine/net/hid_client.h"
#include "engine/net/hid_packet_type.h"
#include "engine/net/tv_window_messages.h"
#include "ui/core/timer_service.h"

// Tells the reader thread that the connect time is still running, so that missing wifi does not
// count as failed yet. It is kept apart from the timer itself, which belongs to the UI thread.
std::atomic<bool> g_hidConnectTimerArmed{false};
std::atomic<bool> g_hidConnectFailed{false};
std::atomic<int> g_hidConnected{0};
std::atomic<int> g_hidPairState{0};
// Set when pair state 18 has started the timer and cleared by state 16. Without it each further
// report of 18 would restart the 45 seconds, and they would not run out.
std::atomic<bool> g_hidPairTimerStarted{false};

namespace {

// The dongle takes the host-exit packet before the link closes.
constexpr DWORD kCloseDelayMs = 800;
// No status report within this time shows the failure view.
constexpr int kConnectTimeoutMs = 45000;

void SelectStatusPage(int index) {
  if (g_connectStatusTabBox) g_connectStatusTabBox->SelectItem(index);
}

// Messages the switch does not name, looked up in a table that ends with a
// zero pair (the dongle link's and the recording's notices).
using TableHandler = void (*)(DuiHIDForm* form, UINT message, WPARAM wParam, LPARAM lParam);
void OnRecordingNotice(DuiHIDForm*, UINT, WPARAM, LPARAM) {}
void OnRecordEnd(DuiHIDForm*, UINT, WPARAM wParam, LPARAM) {
  recordManager.OnRecordEnd(static_cast<uint32_t>(wParam));
}
// An opened link gets the full connect time from now on. A closed one closes the window with a
// posted WM_CLOSE, so that the current message is finished before OnClose begins.
void OnDongleLinkNotice(DuiHIDForm* form, UINT message, WPARAM, LPARAM) {
  if (message == WM_HID_OPEN) {
    form->RestartConnectTimer();
  } else if (message == WM_HID_CLOSE) {
    PostMessageW(g_hidFormHwnd.load(), WM_CLOSE, 0, 0);
  }
}
struct TableEntry {
  UINT message;
  TableHandler handler;
};
// HandleMessage walks this table until it meets message 0, so new entries go before the last one.
constexpr TableEntry kMessageTable[] = {
    {WM_RECORD_START, OnRecordingNotice}, {WM_RECORD_END, OnRecordEnd},
    {WM_HID_OPEN, OnDongleLinkNotice},    {WM_HID_CLOSE, OnDongleLinkNotice},
    {0, nullptr},
};

}  // namespace


DuiHIDForm::DuiHIDForm() = default;
DuiHIDForm::~DuiHIDForm() {
  // Compared first, so that a newer window that has already taken the pointer keeps it.
  if (g_hidForm == this) g_hidForm = nullptr;
}

void DuiHIDForm::InitWindow() {
  BasicForm::InitWindow();
  HWND hwnd = GetHWND();
  g_trayRepaintHwnd = hwnd;
  g_hidForm = this;

  std::wstring version = HidVersionLabelText(GetFileVersionNumber());
  LogPrintfW(L"szText:%ls\n", version.c_str());
  if (g_softVersionHidLabel) g_softVersionHidLabel->SetText(version);

  UpdateConnectView();
  // The suggested size is set before CalcYUVSize, so that the buffer size is worked out for 1920
  // by 1080.
  recordManager.mScreenRecoder.mSuggestWidth = 1920;
  recordManager.mScreenRecoder.mSuggestHeight = 1080;
  recordManager.mScreenRecoder.CalcYUVSize();
  // A new dongle session: nothing of an earlier window's link counts.
  ResetDongleHandlers();
  // The handlers go in before the link can open, so that the dongle's first
  // status report is not lost.
  hidClient.AddHandler(HID_CONNECTION_STATE, HIDReportConnectionState, this);
  hidClient.AddHandler(HID_KEEPALIVE, HIDKeepAliveEcho, nullptr);
  hidClient.AddHandler(HID_SHARE_CTRL, HIDTVShareCtrl, nullptr);
  hidClient.AddHandler(HID_TV_REPORT, HIDDefaultMessage, this);
  hidClient.AddHandler(HID_TOUCH, HIDTouch, nullptr);
  hidClient.AddHandler(HID_VIDEO_PARAM, HIDVideoParam, nullptr);
  recordManager.StartHIDAutoOpen();

  // The engine posts its notices to these handles. OnDestroy takes back those of the recorder and
  // the network client.
  recordManager.mMainWnd = hwnd;
  recordManager.mScreenRecoder.mNotifyWnd = hwnd;
  recordManager.tvClient.SetMainHwnd(hwnd);
  recordManager.tvClient.SetBasicFormHwnd(hwnd);
  hidClient.SetMainHwnd(hwnd);
  g_hidFormHwnd = hwnd;
  g_mainHwnd = hwnd;

  // Claims the named event if nobody holds it yet. The handle is then kept open in
  // g_appProcessInfo, which keeps the name taken until OnDestroy closes it.
  if (g_appProcessInfo && !g_appProcessInfo->event) {
    const wchar_t* name = g_appProcessInfo->eventName.c_str();
    bool exists = false;
    // CreateEventW also succeeds for an existing name and shows it through the last error, which
    // must be read before CloseHandle can change it. Access denied means that the name exists but
    // belongs to someone this process may not open.
    if (HANDLE probe = CreateEventW(nullptr, TRUE, FALSE, name)) {
      exists = GetLastError() == ERROR_ALREADY_EXISTS;
      CloseHandle(probe);
    } else {
      exists = GetLastError() == ERROR_ACCESS_DENIED;
    }
    if (!exists) g_appProcessInfo->event = CreateEventW(nullptr, TRUE, FALSE, name);
  }

  RestartConnectTimer();
  g_hidConnectTimerArmed = true;
  // The old style is read and one bit added, so the other style bits stay.
  SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) | WS_MINIMIZEBOX);
  AddTrayIcon(hwnd);
}

// Chooses the status page from the g_hid globals, with pairing first, then failure, then the
// connection. It changes controls, so it must run on the UI thread; the report handler reaches it
// through a task.
void DuiHIDForm::UpdateConnectView() {
  int pair = g_hidPairState;
  if (pair == 16) {
    g_hidPairTimerStarted = false;
    StopConnectTimer();
    g_hidConnectTimerArmed = false;
    SelectStatusPage(4);
    return;
  }
  if ((pair == 18 || pair == 19) && !g_hidPairTimerStarted) {
    if (pair == 18) {
      g_hidPairTimerStarted = true;
      RestartConnectTimer();
      g_hidConnectTimerArmed = true;
      g_hidConnectFailed = false;
      SelectStatusPage(5);
    } else {
      SelectStatusPage(6);
    }
    return;
  }
  // The failure page also takes down a casting page that is up: sharing view and ball go, and the
  // status container is made visible again before the page is hidden.
  if (g_hidConnectFailed) {
    SelectStatusPage(3);
    if (g_contentTopContainer) g_contentTopContainer->SetBkImage(L"bg0.png");
    if (g_mirrorTypeSelectBox) {
      LogPrintf("dongle connection failed while the casting page is shown\n");
      g_mirrorTypeSelectBox->OnShareStopUIChange();
      g_mirrorTypeSelectBox->HideBall();
      if (g_contentTopContainer) g_contentTopContainer->SetVisible(true);
      g_mirrorTypeSelectBox->SetVisible(false);
    }
    return;
  }
  // Once connected the view is left alone; the report handler brings up the casting page through
  // ShowMirrorTypeSelectBox.
  if (g_hidConnected != 0) return;
  SelectStatusPage(0);
  if (g_contentTopContainer) g_contentTopContainer->SetBkImage(L"bg0.png");
  if (g_mirrorTypeSelectBox) {
    LogPrintf("dongle calling the receiver again\n");
    g_mirrorTypeSelectBox->OnShareStopUIChange();
  }
}

void DuiHIDForm::RestartConnectTimer() {
  // Cancelled first so that a single timer is left and its 45 seconds count from this call.
  mConnectTimer.Cancel();
  // Periodic: after a time-out that a later report took back (Wi-Fi up, no
  // receiver yet), the next one shows the failure again.
  ui::TimerService::Instance()->AddTimer(mConnectTimer.ObtainWeakFlag(), [this] { OnConnectTimeout(); },
                                         kConnectTimeoutMs, ui::TimerService::kRepeatForever);
}

// Leaves g_hidConnectTimerArmed as it is, so the caller has to clear it as well.
void DuiHIDForm::StopConnectTimer() {
  mConnectTimer.Cancel();
}

void DuiHIDForm::OnConnectTimeout() {
  LogPrintf("no dongle connection within the connect time\n");
  // Both flags are set before the view is updated, because UpdateConnectView reads the failure.
  // With the timer disarmed, a later report without wifi keeps the failure and one with wifi takes
  // it back.
  g_hidConnectFailed = true;
  g_hidConnectTimerArmed = false;
  UpdateConnectView();
  InvalidateRect(GetHWND(), nullptr, TRUE);
}

// Runs for each report of a live connection and for TYPE_IS_SPEAKER, so repeated calls must be
// cheap: the page is built on the first call and just made visible on later ones.
void DuiHIDForm::ShowMirrorTypeSelectBox() {
  LogPrintf("ShowMirrorTypeSelectBox\n");
  if (g_mirrorTypeSelectBox) {
    g_mirrorTypeSelectBox->SetVisible(true);
    return;
  }
  if (ui::Control* soft = FindControlByName(L"softContainer")) soft->SetVisible(true);
  if (g_contentTopContainer) g_contentTopContainer->SetVisible(false);
  AddCastingPage();
}

// Handles what concerns the dongle and then passes each message on to BasicForm, whether or not it
// was used here.
LRESULT DuiHIDForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CAPTURE_MODE: {
      // A wParam of 2 is sent to the dongle as 0 and any other value as 1.
      uint32_t mode = wParam == 2 ? 0 : 1;
      hidClient.SendPacket(HID_CAPTURE_MODE, &mode, sizeof(mode));
      break;
    }
    case WM_HID_ERROR:
      // A link error is treated as an empty status report, so failure, stopped cast and page
      // changes follow the same path as a real report.
      HIDReportConnectionState(this, &hidClient, HID_CONNECTION_STATE, nullptr, 0);
      break;
    case WM_DEVICECHANGE:
      // A device has come or gone, so the search for the dongle is started again; other device
      // changes are ignored.
      if (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE) {
        LogPrintf("WM_DEVICECHANGE\n");
        recordManager.StartHIDAutoOpen();
      }
      break;
    case WM_POWERBROADCAST:
      if (wParam == PBT_APMRESUMESUSPEND) LogPrintf("PBT_APMRESUMESUSPEND\n");
      if (wParam == PBT_APMSUSPEND) LogPrintf("PBT_APMSUSPEND\n");
      break;
    case WM_TV_STOP_MIRROR:
    case WM_TV_NOT_READY:
      // A late notice that finds no cast running has nothing to stop and leaves the page alone.
      if (recordManager.mCastState == 1) {
        recordManager.StopRecord(1);
        if (g_mirrorTypeSelectBox) g_mirrorTypeSelectBox->OnShareStopUIChange();
      }
      break;
    case WM_TRAY_NOTIFY: {
      // The ball window the dongle's share control hid comes back with the
      // main window, after it: shown last it keeps the focus, whose loss
      // would close it.
      MirrorTypeSelectBox* page = g_mirrorTypeSelectBox;
      const bool restoreBall = lParam == WM_LBUTTONDOWN && page && page->GetBallMenu() &&
                               page->ballHiddenByShareControl;
      ProcessTrayIconMessage(g_hidFormHwnd.load(), static_cast<UINT>(lParam));
      if (restoreBall) {
        page->GetBallMenu()->ShowMenu(true);
        page->ballHiddenByShareControl = false;
      }
      break;
    }
    case WM_TV_VERSION_LOW:
      ShowEditionToast(g_hidFormHwnd.load());
      break;
    default:
      // The shared notices are tried first. The table is searched just for messages above WM_USER
      // that they did not take, which keeps ordinary window messages out of it.
      if (!HandleNoticeMessage(message, wParam, g_hidFormHwnd.load()) && message > WM_USER) {
        for (const TableEntry* entry = kMessageTable; entry->message; ++entry) {
          if (entry->message == message) {
            entry->handler(this, message, wParam, lParam);
            break;
          }
        }
      }
      break;
  }
  return BasicForm::HandleMessage(message, wParam, lParam);
}

// Status reports stop first, so that none of them changes the view or restarts anything while the
// window closes. Then the cast ends, the dongle is told, and BasicForm closes the window last.
LRESULT DuiHIDForm::OnClose(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  LogPrintf("DuiHIDForm::OnClose\n");
  // The link keeps its handler list; the handler itself stops taking reports.
  StopConnectionStateReports();
  recordManager.StopRecord(0);
  // The packet holds the character '1', byte 0x31, and not the number 1.
  const char exitFlag = '1';
  int32_t sent = hidClient.SendPacket(PACKTYPE_HOST_EXIT, &exitFlag, 1);
  // Blocks the UI thread on purpose: the exit packet needs this time before closing goes on. The
  // wait takes place even if sending failed.
  Sleep(kCloseDelayMs);
  LogPrintf("host exit sent: %d\n", sent);
  if (g_extendScreenOn > 0) {
    LogPrintf("switching the extended screen off\n");
    DriverHelper::SetDeviceStatus(0);
    // Cleared so that a second close does not switch the driver off again.
    g_extendScreenOn = 0;
  }
  LogPrintf("DuiHIDForm::OnClose done\n");
  return BasicForm::OnClose(message, wParam, lParam, handled);
}

LRESULT DuiHIDForm::OnDestroy(UINT, WPARAM, LPARAM, bool& handled) {
  DeleteTrayIcon(g_hidFormHwnd.load());
  // Cleared so that the engine does not post to a window that no longer exists.
  recordManager.mMainWnd = nullptr;
  recordManager.mScreenRecoder.mNotifyWnd = nullptr;
  recordManager.tvClient.SetMainHwnd(nullptr);
  if (g_appProcessInfo && g_appProcessInfo->event) {
    CloseHandle(g_appProcessInfo->event);
    g_appProcessInfo->event = nullptr;
  }
  // Left unhandled so that the window's normal destroy processing still takes place.
  handled = false;
  return 0;
}
