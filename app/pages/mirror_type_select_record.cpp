// Casting start and stop of the casting page. Software mode starts on a
// thread of its own, because the start may wait for the presenter's answer
// to the casting-code prompt or to the receiver's cast request; dongle mode
// starts and stops directly on the UI thread.
#include <winsock2.h>
#include <windows.h>

#include <thread>

#include "app/pages/casting_start.h"
#include "app/pages/mirror_type_select_box.h"
#include "app/shell/tray_icon.h"
#include "base/log.h"
#include "base/startup_trace.h"
#include "engine/media/capture_state.h"
#include "engine/media/record_manager.h"
#include "engine/net/hid_client.h"
#include "engine/net/message_type.h"
#include "engine/net/screen_code_map.h"

std::atomic<bool> StartFinish{true};
std::atomic<bool> StopFinish{true};
std::atomic<bool> g_dongleStartStopIdle{true};
std::atomic<bool> g_receiverCodePromptShown{false};

CastingStart::CastingStart(bool requested)
    : receiverRequested(requested), event(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CastingStart::~CastingStart() {
  if (event) ::CloseHandle(event);
}

void CastingStart::Wake() {
  if (event) ::SetEvent(event);
}

void CastingStart::Cancel() {
  cancelled = true;
  Wake();
}

namespace {

uint32_t ConnectedAddress() { return recordManager.tvClient.ConnectedAddr().sin_addr.s_addr; }

// The receiver asks for no code, or the one entered for it still counts.
bool CodeAllowsStart() {
  const std::wstring code = recordManager.tvClient.ScreenCode();
  return code.empty() || ScreenCodeMap::Instance().IsCodeValid(ConnectedAddress(), code);
}

}  // namespace

bool StartRecordIfConnected() {
  if (recordManager.mCastState.load() != 0 || !recordManager.tvClient.IsVaid()) return false;
  const auto& audio = CastingServices().audioEnabled;
  recordManager.SetAudioEnable((!audio || audio()) ? 1 : 0);
  recordManager.StartRecord(0);
  return true;
}

bool MirrorTypeSelectBox::IsStartPending() const { return mStart != nullptr; }

void MirrorTypeSelectBox::OnRecordStart(bool receiverRequested) {
  if (mStart) {
    LogPrintf("func:%s,line:%d,start thread is not empty", __func__, __LINE__);
    return;
  }
  auto start = std::make_shared<CastingStart>(receiverRequested);
  start->page = this;
  start->pageAlive = ObtainWeakFlag();
  mStart = start;
  std::thread([start] { RunCastingStart(start); }).detach();
}

// Runs a page member on the UI thread while the page lives; false when the
// task could not be posted.
static bool PostToLivePage(const std::shared_ptr<CastingStart>& start,
                           std::function<void(MirrorTypeSelectBox*)> call) {
  std::weak_ptr<nbase::WeakFlag> alive = start->pageAlive;
  MirrorTypeSelectBox* page = start->page;
  const auto& post = CastingServices().postUiTask;
  return post && post(
                     [alive, page, call] {
                       if (alive.lock()) call(page);
                     },
                     0);
}

// Waits for the presenter's answer; false when the start was ended meanwhile.
static bool WaitForAnswer(const std::shared_ptr<CastingStart>& start) {
  LogPrintf("func:%s,line:%d,waiting for the answer", __func__, __LINE__);
  ::WaitForSingleObject(start->event, INFINITE);
  LogPrintf("func:%s,line:%d,answer in", __func__, __LINE__);
  return !start->cancelled.load();
}

void RunCastingStart(std::shared_ptr<CastingStart> start) {
  MarkStartupPhase(kPhaseCastStartThread);
  LogPrintf("func:%s,line:%d,start thread %lu", __func__, __LINE__, ::GetCurrentThreadId());
  const int state = recordManager.mCastState.load();
  if (state == 1) {
    // The next picture announces the stream again.
    recordManager.mMirrorStarted = false;
    return;
  }
  if (state == 2) {
    PostToLivePage(start, [](MirrorTypeSelectBox*) {
      const auto& tip = CastingServices().showTvMirrorTip;
      if (tip) tip(L"STRID_TV_MIRROR_CLOSE_FIRST");
    });
    return;
  }
  if (start->receiverRequested) {
    const auto& manual = CastingServices().manualAcceptShare;
    if (manual && manual()) {
      if (!PostToLivePage(start, [start](MirrorTypeSelectBox* page) {
            page->ShowShareRequest(start);
          })) {
        return;
      }
      if (!WaitForAnswer(start)) return;
    } else {
      PostToLivePage(start, [](MirrorTypeSelectBox* page) {
        if (recordManager.mScreenRecoder.mCaptureMode.load() == 0) {
          page->OnShareStartUIChange();
        } else {
          page->OnWindowShareStartUIChange();
        }
      });
    }
  }

  if (!StartFinish.load() || !StopFinish.load()) {
    LogPrintf("func:%s,line:%d,start or stop in progress", __func__, __LINE__);
    return;
  }
  StartFinish = false;
  start->lowered = true;
  bool started = false;
  if (ConnectedAddress() == 0) {
    LogPrintf("func:%s,line:%d,no receiver connected", __func__, __LINE__);
  } else if (recordManager.tvClient.IsVaid()) {
    g_receiverCodePromptShown = false;
    if (start->receiverRequested) {
      if (!start->cancelled.load()) started = StartRecordIfConnected();
    } else if (CodeAllowsStart()) {
      // Checked here, without a turn of the UI thread: a known code or none
      // starts at once.
      MarkStartupPhase(kPhaseCastCodeChecked);
      if (!start->cancelled.load()) started = StartRecordIfConnected();
    } else {
      // While the presenter is asked, the run gets its first picture ready
      // (buffers, grab, encoder): the answer only decides whether it goes.
      const uint32_t ahead = start->cancelled.load() ? 0 : recordManager.StartRecordAhead();
      // The prompt belongs to the UI thread; it checks once more there (a
      // code may have been entered meanwhile) and asks the presenter.
      ::ResetEvent(start->event);
      if (!start->cancelled.load() &&
          PostToLivePage(start, [start](MirrorTypeSelectBox* page) { page->CheckCode(start); }) &&
          WaitForAnswer(start) && start->startNow.load()) {
        MarkStartupPhase(kPhaseCastCodeChecked);
        started = StartRecordIfConnected();
      }
      if (!started) recordManager.DropRecordAhead(ahead);
    }
  }
  if (start->lowered.exchange(false)) StartFinish = true;
  if (!started && !start->cancelled.load()) {
    // The start button already switched the page to its casting look.
    PostToLivePage(start, [start](MirrorTypeSelectBox* page) { page->OnStartEndedIdle(start); });
  }
  LogPrintf("func:%s,line:%d,start thread %lu ends", __func__, __LINE__, ::GetCurrentThreadId());
}

void MirrorTypeSelectBox::CheckCode(std::shared_ptr<CastingStart> start) {
  if (start != mStart || start->cancelled.load()) {
    start->Wake();
    return;
  }
  if (CodeAllowsStart()) {
    start->startNow = true;
    start->Wake();
    return;
  }
  const auto& prompt = CastingServices().showCodePrompt;
  if (!prompt) {
    LogPrintf("func:%s,line:%d,no casting-code prompt", __func__, __LINE__);
    start->Wake();
    return;
  }
  auto answer = ToWeakCallback(
      [this](int result, const std::wstring& text) { OnCodeAnswer(result, text); });
  prompt([answer, start](int result, const std::wstring& text) {
    answer(result, text);
    start->Wake();  // also when the page is gone
  });
}

void MirrorTypeSelectBox::OnCodeAnswer(int result, const std::wstring& entered) {
  std::shared_ptr<CastingStart> start = mStart;
  if (result == 0) {
    const std::wstring code = recordManager.tvClient.ScreenCode();
    if (entered == code) {
      ScreenCodeMap::Instance().Set(ConnectedAddress(), entered);
      if (!g_receiverCodePromptShown.load() && start) start->startNow = true;
    } else if (recordManager.mCastState.load() != 1) {
      PostToPage([] {
        const auto& wrong = CastingServices().showWrongCode;
        if (wrong) wrong();
      });
      StartFinish = true;
      OnRecordStop(true);
    }
  } else if (result == 1) {
    StartFinish = true;
    OnRecordStop(true);
  }
  if (start) start->Wake();
}

void MirrorTypeSelectBox::ShowShareRequest(std::shared_ptr<CastingStart> start) {
  const auto& show = CastingServices().showShareRequest;
  if (start != mStart || !show) {
    if (start == mStart) ReleaseStart();
    start->Cancel();
    return;
  }
  mShareRequestOpen = true;
  show(ToWeakCallback([this](int result) { OnShareRequestAnswer(result); }));
}

void MirrorTypeSelectBox::OnShareRequestAnswer(int result) {
  mShareRequestOpen = false;
  if (result == 0) {
    if (mStart) mStart->Wake();
    if (recordManager.mScreenRecoder.mCaptureMode.load() == 0) {
      OnShareStartUIChange();
    } else {
      OnWindowShareStartUIChange();
    }
    return;
  }
  // Refused, or the window closed some other way: the receiver stops
  // waiting and the start ends.
  recordManager.tvClient.Send(TYPE_CODE_INPUT_CANCEL, nullptr, 0);
  ReleaseStart();
}

void MirrorTypeSelectBox::OnStartEndedIdle(std::shared_ptr<CastingStart> start) {
  if (start != mStart || recordManager.mCastState.load() != 0) return;
  LogPrintf("func:%s,line:%d,start ended without casting", __func__, __LINE__);
  OnShareStopUIChange();
}

void MirrorTypeSelectBox::ReleaseStart() {
  std::shared_ptr<CastingStart> start = std::move(mStart);
  mStart.reset();
  if (!start) return;
  start->Cancel();
  if (start->lowered.exchange(false)) StartFinish = true;
}

void MirrorTypeSelectBox::CloseShareTipsUIFormWindow() {
  if (!mShareRequestOpen) return;
  mShareRequestOpen = false;
  const auto& close = CastingServices().closeShareRequest;
  if (close) close();
}

void MirrorTypeSelectBox::OnRecordStop(bool keepRequestWindow) {
  LogPrintf("func:%s,line:%d,stop (keep request window %d)", __func__, __LINE__,
            keepRequestWindow ? 1 : 0);
  if (!keepRequestWindow) CloseShareTipsUIFormWindow();
  ReleaseStart();
  if (StartFinish.load() && StopFinish.load()) {
    StopFinish = false;
    OnShareStopUIChange();
    recordManager.StopRecord(1);
    g_trayRestored = 0;
    StopFinish = true;
    // From now on a remembered code counts only while it is the current one.
    g_screenCodeCheck = 1;
    const auto& vmonitor = CastingServices().setVMonitorStatus;
    if (vmonitor) vmonitor(0);
    LogPrintf("func:%s,line:%d,stopped", __func__, __LINE__);
    return;
  }
  LogPrintf("func:%s,line:%d,StartFinish %d StopFinish %d casting %d", __func__, __LINE__,
            StartFinish.load() ? 1 : 0, StopFinish.load() ? 1 : 0,
            recordManager.mCastState.load() != 1 ? 0 : 1);
  StopFinish = true;
}

namespace {

bool DongleReady() {
  const CastingPageServices& s = CastingServices();
  const bool connected = s.dongleConnected && s.dongleConnected();
  const uint8_t errors = s.dongleErrorBits ? s.dongleErrorBits() : 0;
  return connected && errors == 0;
}

bool DongleIsDp() {
  const auto& dp = CastingServices().dongleIsDp;
  return dp && dp();
}

}  // namespace

void MirrorTypeSelectBox::OnRecordStart(int mode, bool force) {
  LogPrintf("func:%s,line:%d,dongle start mode %d force %d", __func__, __LINE__, mode,
            force ? 1 : 0);
  if (!DongleReady()) return;
  bool idle = true;
  if (!g_dongleStartStopIdle.compare_exchange_strong(idle, false)) return;
  if (!force && recordManager.mCastState.load() == 2) {
    PostToPage([] {
      const auto& tip = CastingServices().showTvMirrorTip;
      if (tip) tip(L"STRID_TV_MIRROR_CLOSE_FIRST");
    });
    // Raised again here too: no later report is sure to come.
    g_dongleStartStopIdle = true;
    return;
  }
  if (recordManager.mScreenRecoder.mCaptureMode.load() == 0) {
    const auto& vmonitor = CastingServices().setVMonitorStatus;
    if (vmonitor) vmonitor(0);
    OnShareStartUIChange();
    recordManager.mScreenRecoder.mCaptureMode = 0;
    m_nDisplay = 0;
  } else {
    OnWindowShareStartUIChange();
  }
  if (DongleIsDp()) {
    hidClient.StartProjection(static_cast<uint8_t>(mode), 1920, 1080);
  } else if (recordManager.mCastState.load() == 0) {
    recordManager.StartRecord(static_cast<uint8_t>(mode));
  }
  g_dongleStartStopIdle = true;
}

void MirrorTypeSelectBox::OnRecordStop(int mode) {
  LogPrintf("func:%s,line:%d,dongle stop mode %d", __func__, __LINE__, mode);
  if (!DongleReady()) return;
  bool idle = true;
  if (!g_dongleStartStopIdle.compare_exchange_strong(idle, false)) return;
  CloseShareTipsUIFormWindow();
  OnShareStopUIChange();
  if (DongleIsDp()) {
    hidClient.StopProjection(static_cast<uint8_t>(mode));
  } else if (recordManager.mCastState.load() == 1) {
    recordManager.StopRecord(static_cast<uint8_t>(mode));
  }
  recordManager.mScreenRecoder.mCaptureMode = 0;
  g_dongleStartStopIdle = true;
}
