// Dongle status, keep-alive, share control, quality and touch packets.
#include "app/shell/dongle_handlers.h"

#include <winsock2.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "app/dialogs/notice_support.h"
#include "app/dialogs/share_tips_ui_form.h"
#include "app/dialogs/tv_mirror_tip_form.h"
#include "app/pages/casting_start.h"
#include "app/pages/mirror_type_select_box.h"
#include "app/shell/app_globals.h"
#include "app/shell/audio_endpoint.h"
#include "app/shell/basic_form.h"
#include "app/shell/dui_hid_form.h"
#include "app/shell/hid_status.h"
#include "app/shell/tray_icon.h"
#include "base/app_config.h"
#include "base/log.h"
#include "base/thread_registry.h"
#include "engine/devices/driver_helper.h"
#include "engine/media/input_injector.h"
#include "engine/media/receiver_ready.h"
#include "engine/media/record_manager.h"
#include "engine/net/hid_client.h"
#include "engine/net/hid_packet_type.h"
#include "engine/net/dongle_touch.h"
#include "engine/net/hid_payloads.h"
#include "engine/net/message_type.h"
#include "engine/net/receiver_state.h"
#include "ui/controls/comp/menu_wnd.h"

std::atomic<int> hid_reopen_count{0};
std::atomic<bool> g_hidLinkConnected{false};

namespace {

// Tested at the top of HIDReportConnectionState. A closing window clears it and
// ResetDongleHandlers sets it again for the next window.
std::atomic<bool> g_statusReportsOn{true};
// This flag and the next mark work done once per dongle window. They are tested with
// exchange(true), which returns the old value, so the first status report does the work and later
// ones skip it until ResetDongleHandlers.
std::atomic<bool> g_zadeDefaultAudioDone{false};
std::atomic<bool> g_dpModeDone{false};

// The dongle's share request: the result record outlives the window, so the
// waiting thread reads it after the user closed the window.
std::mutex g_shareRequestLock;
// The pointer is read and replaced under g_shareRequestLock, because the UI thread, the waiting
// thread and the dongle reader all use it.
std::shared_ptr<ShareTipsResult> g_hidShareRequestResult;
// True from the moment a request is taken until its waiting thread has finished. Setting it with
// exchange lets one request through at a time.
std::atomic<bool> g_shareRequestWaiting{false};
// Asks the waiting thread to give up. The thread looks at it between its sleeps, so it ends a
// short time later rather than at once.
std::atomic<bool> g_shareRequestCancel{false};

// Queues the task and returns without waiting, so a task must capture values and not references to
// the caller's locals. Tasks that touch a page test its pointer when they run, since the page may
// have gone by then.
void RunOnUi(std::function<void()> task) { nbase::ThreadRegistry::PostTask(kThreadMain, task); }

bool WindowOfClassExists(const wchar_t* className) {
  return FindWindowW(className, nullptr) != nullptr;
}

void ShowTvMirrorTip(const std::wstring& textId) {
  RunOnUi([textId]() {
    auto* tip = new TVMirrorTipForm();
    tip->SetContent(textId, true);
    ShowOwnerModal(tip, g_hidFormHwnd.load());
  });
}

// Runs on its own thread for one request of the receiver. With manualAcceptShare set it shows the
// window and polls the shared result until the user answers; otherwise it goes straight to
// casting. A refusal, a closed window, a cancel or a closing UI returns before the casting step.
void ShareRequestWait() {
  auto* form = static_cast<BasicForm*>(g_mainForm);
  if (form && form->manualAcceptShare) {
    Sleep(50);
    // A fresh record replaces that of the previous request before the window exists. Without it
    // the loop below could read an old accept and start casting unasked.
    auto result = std::make_shared<ShareTipsResult>();
    {
      std::lock_guard<std::mutex> guard(g_shareRequestLock);
      g_hidShareRequestResult = result;
    }
    // Without a UI thread to show the window no answer can ever come.
    const bool posted = nbase::ThreadRegistry::PostTask(kThreadMain, []() {
      auto* window = new ShareTipsUIForm();
      std::shared_ptr<ShareTipsResult> shown = window->GetResult();
      {
        // From here on the loop polls the window's own record. It is published before the window
        // is shown, so that no click is missed.
        std::lock_guard<std::mutex> guard(g_shareRequestLock);
        g_hidShareRequestResult = shown;
      }
      // A window that could not be made is a request closed unanswered.
      if (!ShowOwnerModal(window, g_hidFormHwnd.load())) shown->closed = 1;
    });
    if (!posted) return;
    for (;;) {
      Sleep(50);
      // A closing UI drops the window's task unrun: nobody will answer.
      if (g_shareRequestCancel || WaitForSingleObject(UiClosingEvent(), 0) == WAIT_OBJECT_0) {
        return;
      }
      // The lock covers just the copying of the pointer. The copy keeps the record alive even if
      // the window goes while it is being read.
      std::shared_ptr<ShareTipsResult> answer;
      {
        std::lock_guard<std::mutex> guard(g_shareRequestLock);
        answer = g_hidShareRequestResult;
      }
      // Accept is tested before refuse and closed, so an accepted window that has also been marked
      // closed still starts the cast.
      if (answer && answer->clickedAccept) break;
      if (answer && (answer->clickedRefuse || answer->closed)) return;
      Sleep(100);
      if (g_shareRequestCancel) return;
    }
  }
  // Without DisplayPort the cast starts from this thread; with it the casting page starts it,
  // which has to happen on the UI thread.
  if (g_hidStatus.dp == 0) {
    HIDStartCasting(0);
  } else {
    RunOnUi([]() {
      if (g_mirrorTypeSelectBox) g_mirrorTypeSelectBox->OnRecordStart(0, false);
    });
  }
}

}  // namespace

void StopConnectionStateReports() { g_statusReportsOn = false; }

void ResetDongleHandlers() {
  g_statusReportsOn = true;
  g_zadeDefaultAudioDone = false;
  g_dpModeDone = false;
  hid_reopen_count = 0;
  g_hidLinkConnected = false;
  std::memset(&g_hidStatus, 0, sizeof(g_hidStatus));
}

// Takes one status report through the whole link logic: audio or DisplayPort set-up, re-opening
// after errors, the failure decision, then the connected or the lost branch. The reader thread
// calls it with real reports, and DuiHIDForm::HandleMessage calls it on the UI thread with a null
// report of length 0 for WM_HID_ERROR.
int HIDReportConnectionState(void* window, HIDClient*, uint32_t, const uint8_t* report,
                             uint32_t length) {
  if (!g_statusReportsOn) return 0;
  // Two sources are used below: wifi, connection and shareCtl come from this report, while dp, the
  // sizes and the pair state are read from the kept g_hidStatus.
  const HidConnectionState fresh = TakeConnectionState(report, length, &g_hidStatus);
  // The decisions follow this report alone: an empty one (a link error)
  // means no wifi, no connection and no share control, whatever came before.
  const uint32_t wifi = fresh.wifi;
  const uint32_t connection = fresh.connection;
  const uint32_t shareCtl = fresh.shareCtl;

  if (g_hidStatus.dp == 0) {
    // Done on the first report without DisplayPort, so that a default device the user picks
    // afterwards is not overridden by each new report.
    if (!g_zadeDefaultAudioDone.exchange(true)) {
      std::wstring roomEndpoint;
      FindZADEMediaEndpoint(roomEndpoint);
      SetDefaultAudioEndpoint(roomEndpoint.c_str());
    }
    RunOnUi([]() {
      if (g_shareOptionsHidButton) g_shareOptionsHidButton->SetVisible(true);
    });
  } else {
    // The mode switch happens once per window, while the resolution below is passed on with every
    // report because the sizes may change.
    if (!g_dpModeDone.exchange(true)) {
      recordManager.mConnectMode = 2;
      AppConfig.dpUsbExtend = 1;
      LogPrintf("dongle casts over DisplayPort: connection mode 2\n");
      DriverHelper::SetDeviceStatus(0);
    }
    DpResolution dp;
    dp.width = g_hidStatus.width;
    dp.height = g_hidStatus.height;
    dp.enwidth = g_hidStatus.enwidth;
    dp.enheight = g_hidStatus.enheight;
    SetDpResolution(dp);
    RunOnUi([]() {
      if (g_dpDiffUsbLabel1) static_cast<ui::Label*>(g_dpDiffUsbLabel1)->SetTextId(L"STRID_PRESS_DWON_1");
      if (g_dpDiffUsbLabel3) static_cast<ui::Label*>(g_dpDiffUsbLabel3)->SetTextId(L"STRID_PRESS_DWON_2");
      if (g_dpDiffUsbLabel2) g_dpDiffUsbLabel2->SetVisible(false);
      if (g_dpDiffUsbLabel4) g_dpDiffUsbLabel4->SetVisible(false);
      if (g_mirrorTypeSelectBox) g_mirrorTypeSelectBox->DisableWindowShareButton();
    });
  }

  LogPrintf("%s\n", DescribeConnectionState(g_hidStatus).c_str());

  // One re-open is tried per report while error flags are set. The count rises even when no device
  // is found, so with flags that stay set it goes from 0 to 6 in six reports; the sixth already
  // meets the test for more than 5 below and counts as failed.
  const uint8_t errorFlags = g_hidErrorFlags.load();
  if (errorFlags && hid_reopen_count < 6) {
    LogPrintf("hid_error_falg:%d,hid_reopen_count:%d\n", errorFlags, hid_reopen_count.load());
    // Held over both Close and Open, so that a sender taking the same lock cannot write to the
    // link between the two.
    HIDWriteLockGuard guard(hidClient.WriteLock());
    char path[260] = {};
    if (CheckDeviceFound(path, sizeof(path))) {
      hidClient.Close();
      hidClient.Open();
    }
    ++hid_reopen_count;
  }

  // While the connect timer is armed, missing wifi is not yet a failure. With wifi 0 a report
  // during the first 45 seconds leaves failed false; once OnConnectTimeout has disarmed the timer,
  // the same report gives true. Persisting link errors fail regardless of the timer.
  bool failed = !g_hidConnectTimerArmed && wifi == 0;
  if (hid_reopen_count > 5 && g_hidErrorFlags.load()) {
    LogPrintf("dongle link errors persist: connection failed\n");
    failed = true;
  }
  // These three are stored before the task is queued, because UpdateConnectView takes no arguments
  // and reads them on the UI thread.
  g_hidConnectFailed = failed;
  g_hidConnected = static_cast<int>(connection);
  g_hidPairState = static_cast<int>(g_hidStatus.auto_pair_state);
  auto* form = static_cast<DuiHIDForm*>(window);
  // The form may be destroyed before the task runs. Its destructor clears g_hidForm, so comparing
  // the two pointers tells whether form may still be used; the other tasks here do the same.
  RunOnUi([form]() {
    if (form && g_hidForm == form) form->UpdateConnectView();
  });

  if (!failed && connection != 0) {
    g_hidLinkConnected = true;
    // The connect timer is the UI thread's.
    RunOnUi([form]() {
      if (form && g_hidForm == form) form->StopConnectTimer();
    });
    // Cleared here at once rather than in the task, so that the next report already sees the timer
    // as disarmed.
    g_hidConnectTimerArmed = false;
    LogPrintf("dongle connected to the receiver\n");
    sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_port = 0;
    target.sin_addr.s_addr = ConnectionStateReceiver(g_hidStatus);
    recordManager.tvClient.SetTargetAddr(target);
    // Waits, unlike the tasks above, so that the casting page is up before this thread goes on. An
    // empty report has connection 0 and does not come here, which keeps the UI thread's own call
    // from waiting for itself.
    RunOnUiAndWait([form]() {
      if (form && g_hidForm == form) form->ShowMirrorTypeSelectBox();
    });
    // Reports with shareCtl 1 keep coming while control is engaged. A non-zero g_trayRestored
    // stops them from hiding the windows again, and a report with another value clears it, so that
    // the next engagement hides them anew.
    if (shareCtl == 1 && !g_trayRestored) {
      LogPrintf("share control engaged: hiding the windows\n");
      RunOnUi([]() {
        auto* main = g_mainForm;
        if (main && main->menuWindow && IsWindow(main->menuWindow->GetHWND())) {
          ShowWindow(main->menuWindow->GetHWND(), SW_HIDE);
        }
        // The ball window is only hidden: a click on the tray icon brings
        // it back.
        if (g_mirrorTypeSelectBox && g_mirrorTypeSelectBox->GetBallMenu()) {
          g_mirrorTypeSelectBox->GetBallMenu()->ShowMenu(false);
          g_mirrorTypeSelectBox->ballHiddenByShareControl = true;
        }
        ShowWindow(g_hidFormHwnd.load(), SW_HIDE);
      });
    } else if (shareCtl != 1) {
      g_trayRestored = 0;
    }
    g_dongleStartStopIdle = true;
  } else {
    g_hidLinkConnected = false;
    recordManager.tvClient.SetSwitchState(0);  // the next link exchanges its own key
    // State 1 is casting from this PC and 2 is reverse casting from the receiver, so each has its
    // own way to stop. In state 0 there is nothing to end.
    if (recordManager.mCastState == 1) {
      recordManager.StopRecord(0);
      RunOnUi([]() {
        if (g_mirrorTypeSelectBox) g_mirrorTypeSelectBox->OnShareStopUIChange();
      });
    } else if (recordManager.mCastState == 2) {
      TVMirrorStop();
    }
    // State 2 means that this PC is not the presenter; MainWindowTipTextId then shows a tip for
    // failure -3 again.
    g_presenterState = 2;
  }
  InvalidateRect(g_mainHwnd.load(), nullptr, TRUE);
  return 0;
}

int HIDKeepAliveEcho(void*, HIDClient* client, uint32_t, const uint8_t* payload, uint32_t length) {
  // At most the first 4096 bytes are echoed; a non-zero answer word is the
  // dongle's answer to our own keep-alive.
  HIDBytes answer;
  // A payload of 5000 bytes is cut to 4096 before the answer is built. When KeepAliveAnswer
  // returns false nothing is sent, so that an answer is not answered in turn.
  if (!KeepAliveAnswer(payload, length < 4096 ? length : 4096, &answer)) return 0;
  (client ? client : &hidClient)->SendPacket(HID_KEEPALIVE, answer.data(), static_cast<int32_t>(answer.size()));
  return 0;
}

// Called on the reader thread without DisplayPort and on the UI thread with it. It therefore posts
// WM_CLOSE and sets a flag, and neither closes the window directly nor waits for the thread.
void CloseShareTipsUI() {
  if (WindowOfClassExists(L"ShareTipsUIForm")) {
    LogPrintf("closing the share request\n");
    std::shared_ptr<ShareTipsResult> answer;
    {
      std::lock_guard<std::mutex> guard(g_shareRequestLock);
      answer = g_hidShareRequestResult;
    }
    // A window already answered or closed is left to finish by itself; WM_CLOSE goes out just for
    // one that is still open for an answer.
    if (answer && !answer->clickedAccept && !answer->clickedRefuse && !answer->closed) {
      LogPrintf("share request window closed unanswered\n");
      PostMessageW(FindWindowW(L"ShareTipsUIForm", nullptr), WM_CLOSE, 0, 0);
    }
  }
  // The waiting thread is told to end instead of being terminated, so it
  // never dies holding a lock.
  if (g_shareRequestWaiting) g_shareRequestCancel = true;
}

// Starts a cast from the idle state 0. During reverse casting (2) the user is told to end that
// first, and a cast already running (1) is left as it is.
void HIDStartCasting(uint8_t flag) {
  switch (recordManager.mCastState.load()) {
    case 0: {
      LogPrintf("HIDStartCasting\n");
      // Read now and captured by value, so that the page shows the capture mode of this start even
      // if the mode changes before the task runs.
      int mode = recordManager.mScreenRecoder.mCaptureMode;
      RunOnUi([mode]() {
        if (!g_mirrorTypeSelectBox) return;
        if (mode == 0) {
          g_mirrorTypeSelectBox->OnShareStartUIChange();
        } else {
          g_mirrorTypeSelectBox->OnWindowShareStartUIChange();
        }
      });
      // Runs on the calling thread while the page's change is still queued, so the recording may
      // start before the page shows it.
      recordManager.StartRecord(flag);
      break;
    }
    case 2:
      ShowTvMirrorTip(L"STRID_TV_MIRROR_CLOSE_FIRST");
      break;
    default:
      break;
  }
}

// Ends the local player first, then tells the receiver if the link is open, then resets the page.
// With a closed link the player and the page are still put back, which the lost-link branch of
// HIDReportConnectionState relies on.
void TVMirrorStop() {
  LogPrintf("func:%s,line:%d,TvMirrorStop\n", __func__, __LINE__);
  recordManager.ReleaseH264Player();
  if (hidClient.IsOpen()) {
    // The type word and a zero word, 8 bytes in all.
    uint32_t command[2] = {TYPE_TV_MIRROR_STOP, 0};
    hidClient.SendPacket(HID_TV_COMMAND, command, sizeof(command));
  }
  RunOnUi([]() {
    if (!g_mirrorTypeSelectBox) return;
    g_mirrorTypeSelectBox->ResetTVMirror();
    g_mirrorTypeSelectBox->EnableTvMirrorButtons();
  });
}

int HIDTVShareCtrl(void*, HIDClient*, uint32_t, const uint8_t* payload, uint32_t length) {
  // A short record reads as zeros beyond its end.
  HIDShareCtrl ctrl;
  ReadShareCtrl(payload, length, &ctrl);
  const int32_t msg = ctrl.msg;
  const int32_t width = ctrl.quality.width;
  const int32_t height = ctrl.quality.height;
  const int32_t quality = ctrl.quality.qualityType;
  const int32_t fps = ctrl.quality.frameRate;
  LogPrintf("HIDTVShareCtrl msg = %x, width=%d, height=%d, quality=%d\n", msg, width, height,
            quality);
  // Applied to every record before msg is looked at, so a cast started further down already uses
  // the new quality.
  recordManager.SetVideoQuality(width, height, quality, fps);
  if (msg == -1) {
    LogPrintf("dongle button pressed\n");
    g_dongleStartStopIdle = true;
    // Taken when the button is pressed and passed by value: 1 stops the cast, 0 starts one, and
    // any other value does nothing.
    uint32_t shareCtl = g_hidStatus.shareCtl;
    RunOnUi([shareCtl]() {
      if (!g_mirrorTypeSelectBox) return;
      if (shareCtl == 1) g_mirrorTypeSelectBox->OnRecordStop(1);
      if (shareCtl == 0) g_mirrorTypeSelectBox->OnRecordStart(1, false);
    });
  } else if (msg == TYPE_TV_ASK_MIRROR) {
    LogPrintf("receiver asks to cast\n");
    // The order matters: if the window exists, the exchange is not evaluated, so the flag is not
    // set without a thread that would clear it.
    if (WindowOfClassExists(L"ShareTipsUIForm") || g_shareRequestWaiting.exchange(true)) {
      LogPrintf("a share request is already open\n");
      return 0;
    }
    // Cleared after the request is taken and before the thread starts. Clearing it inside the
    // thread could wipe out a cancel that arrived in between.
    g_shareRequestCancel = false;
    // The user may take any time to answer, so the wait has its own thread and the dongle reader
    // goes on with the next packets, including the one that withdraws the request.
    std::thread([]() {
      ShareRequestWait();
      g_shareRequestWaiting = false;
    }).detach();
  } else if (msg == TYPE_TV_ASK_STOP) {
    LogPrintf("receiver stops the cast\n");
    // Without DisplayPort the cast is stopped right here and the page is told afterwards. With it
    // the page does the stopping, so everything moves to the UI thread.
    if (g_hidStatus.dp == 0) {
      CloseShareTipsUI();
      if (recordManager.mCastState == 1) {
        recordManager.StopRecord(0);
        RunOnUi([]() {
          if (g_mirrorTypeSelectBox) g_mirrorTypeSelectBox->OnShareStopUIChange();
        });
      }
    } else {
      RunOnUi([]() {
        if (!g_mirrorTypeSelectBox) return;
        CloseShareTipsUI();
        g_mirrorTypeSelectBox->OnRecordStop(0);
      });
    }
  }
  return 0;
}

int HIDVideoParam(void*, HIDClient*, uint32_t, const uint8_t* payload, uint32_t length) {
  // A quality record also shows that the receiver is there, so threads waiting on this event may
  // go on. TYPE_TV_LOCKED sets the same event.
  g_receiverReadyEvent.Set();
  // A short record reads as zeros beyond its end.
  HIDVideoQuality video;
  ReadVideoParam(payload, length, &video);
  recordManager.SetVideoQuality(video.width, video.height, video.qualityType, video.frameRate);
  return 0;
}

int HIDTouch(void*, HIDClient*, uint32_t, const uint8_t* payload, uint32_t length) {
  // The dongle reader thread is the only caller.
  static TouchFilter filter;
  // The filter keeps its state from one packet to the next and gets the tick count as the time of
  // this one. The capture mode is read anew for each packet, so a change of mode applies to the
  // next touch.
  const DongleTouch touch =
      DecideDongleTouch(&filter, payload, length, recordManager.mScreenRecoder.mCaptureMode, GetTickCount());
  if (!touch.inject) return 0;
  LogPrintf("touch at %d,%d\n", touch.x, touch.y);
  SimulateInput(touch.type, touch.x, touch.y, touch.word, touch.idAndSize);
  return 0;
}
