// The casting page: the box the main window shows once a receiver is
// connected (software mode) or at once (dongle mode). From it the presenter
// casts the desktop, a window or the extended screen, starts and stops
// reverse casting, pushes files, opens the control ball and disconnects.
//
// Threads: every member function runs on the UI thread. Workers (the
// window-list thread, the start thread, the extended-screen threads, the
// receiver's reports through CastingPageBridge) reach the page only through
// tasks posted to the UI thread and bound to the page's weak flag.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/pages/casting_page_services.h"
#include "app/pages/window_item_provider.h"
#include "engine/net/casting_page.h"
#include "ui/controls/button.h"
#include "ui/controls/check_box.h"
#include "ui/controls/circle_progress.h"
#include "ui/controls/label.h"
#include "ui/controls/virtual_tile_box.h"
#include "ui/core/vbox.h"

class CastingPageBridge;
struct CastingStart;

class MirrorTypeSelectBox : public ui::VBox {
 public:
  // Layout of the page (below the theme folder).
  static constexpr wchar_t kLayout[] = L"basic\\mirror_type_select.xml";
  static constexpr wchar_t kWindowItemLayout[] = L"basic\\window_list_item.xml";

  MirrorTypeSelectBox();
  ~MirrorTypeSelectBox() override;

  // A page filled from its layout, not yet in a window; the main window
  // adds it to its container, stores it in g_mirrorTypeSelectBox and calls
  // Initialize.
  static MirrorTypeSelectBox* CreateFromLayout();

  // Finds the controls and binds the handlers; a second call binds nothing
  // twice. Registers the page with the receiver session.
  void Initialize();

  // --- page state shown by others ---
  void SetDeviceName(const std::wstring& name);
  // The receiver's name as the page shows it; empty before one was set.
  std::wstring GetDeviceName() const;
  void SetDeviceIp(const std::wstring& address);
  void ShowBall();
  // ShowBall, unless the ball's menu is open: a receiver sends its list of
  // senders whenever the room changes, and the open menu shows that list.
  void ShowBallIfMenuClosed();
  void HideBall();
  void UpdateBallList(const std::vector<ClientListEntry>& list, int count);
  void RefreshBallButtons();
  // The ball window closed itself: forgets it when it is still the page's.
  void OnBallMenuClosed(BallMenu* menu);
  BallMenu* GetBallMenu() const { return ballMenu; }
  // Receiver version 30 or later: ball and file push allowed.
  void SetBallAllowed(bool allowed);
  bool IsBallAllowed() const { return ballAllowed; }
  void EnableTvMirrorButtons();
  // The user's disconnect (and the program's own): stops casting, ends the
  // connection and every connect under way.
  void OnDisconnect();
  // The connection numbered `generation` ended: stops casting and lets that
  // connection go; a newer connection that came up meanwhile stays.
  void OnConnectionEnded(uint32_t generation);
  // Whether the connection numbered `generation` was ended here, by
  // OnDisconnect, rather than by the receiver or the network.
  bool EndedHere(uint32_t generation) const {
    return mEndedHere && mEndedHereGeneration == generation;
  }

  // --- control changes ---
  void OnShareStartUIChange();
  void OnShareStopUIChange();
  void OnWindowShareStartUIChange();
  void OnWindowOrExtendSelected();
  void SetTVMirror();
  void ResetTVMirror();
  void DisableWindowShareButton();
  void ApplyLanguageFonts();

  // --- casting start and stop ---
  // Software mode: starts the start thread (one at a time).
  void OnRecordStart(bool receiverRequested);
  // Dongle mode, directly.
  void OnRecordStart(int mode, bool force);
  void OnRecordStop(bool keepRequestWindow);
  void OnRecordStop(int mode);
  void OnCodeAnswer(int result, const std::wstring& entered);
  void OnShareRequestAnswer(int result);
  void CloseShareTipsUIFormWindow();
  // Whether a software-mode start thread is held.
  bool IsStartPending() const;
  // Steps of the start thread that run on the UI thread.
  void CheckCode(std::shared_ptr<CastingStart> start);
  void ShowShareRequest(std::shared_ptr<CastingStart> start);
  void OnStartEndedIdle(std::shared_ptr<CastingStart> start);

  // --- reverse casting ---
  bool OnTvMirrorStartClicked(ui::EventArgs* args);
  bool OnTvMirrorStopClicked(ui::EventArgs* args);
  bool OnTVMirrorStop();

  // --- window and extended-screen view ---
  bool OnWindowOrExtendClicked(ui::EventArgs* args);
  void SetExtendThumbnail(const std::wstring& image);
  bool OnWindowSelected(ui::EventArgs* args);
  bool OnRefreshClicked(ui::EventArgs* args);
  void SetRefreshProgress(float value);
  // Wakes the window-list thread for an early refresh.
  void WakeWindowList();
  WindowItemProvider* GetWindowItemProvider() const { return windowItemProvider.get(); }
  bool IsWindowPageOpened() const { return windowPageOpened.load(); }

  // Runs a task on the UI thread while the page lives (any thread).
  bool PostToPage(std::function<void()> task, int delayMs = 0);

 private:
  friend class CastingPageBridge;
  void BindFirstBlock();
  void BindSecondBlock();
  bool OnFilePush();
  bool OnBallClicked();
  void GetWindowListThread();
  void SetScreenViewExtend();
  // ThreadGetExtendMonitorThumbnail: the extended screen's picture, taken
  // once the monitor had time to come up.
  void StartMonitorThumbnail();
  void ReleaseStart();
  void ResetWindowList(class WindowEnumerator& enumerator);
  // The desktop tile casting or idle, the middle tile at its start button.
  void ShowDesktopTiles(bool casting);
  bool ControlSend(uint16_t type);
  void CloseBallMenu();
  // The two halves of a disconnect around the connection's close.
  void StopCastingForDisconnect();
  void HideBallForDisconnect();

 public:
  bool ballHiddenByShareControl = false;

 private:
  ui::Button* filePush = nullptr;
  ui::Button* desktopMirrorStart = nullptr;
  ui::Button* desktopMirrorStop = nullptr;
  ui::Button* tvMirrorStart = nullptr;
  ui::Button* tvMirrorStop = nullptr;
  ui::Button* windowOrExtendMirror = nullptr;
  ui::Box* windowOrEntendMirrorReverseContainer = nullptr;
  ui::CircleProgress* circleProgress = nullptr;
  ui::VirtualTileBox* window_list = nullptr;
  std::unique_ptr<WindowItemProvider> windowItemProvider;
  std::thread windowListThread;
  HANDLE windowListEvent = nullptr;  // auto reset
  BallMenu* ballMenu = nullptr;      // not owned: the window deletes itself
  bool ballAllowed = true;
  std::atomic<bool> windowListRunning{true};
  ui::Box* mirrorTypeSelect = nullptr;
  ui::Box* mirrorContentSelect = nullptr;
  ui::Button* returnToLastPage = nullptr;
  ui::Button* windowOrExtendMirrorStart = nullptr;
  ui::Button* windowOrExtendMirrorStop = nullptr;
  ui::CheckBox* extendScreenThumbnail = nullptr;
  ui::Label* device_name = nullptr;
  ui::Label* device_ip = nullptr;
  ui::Button* disconnect = nullptr;
  ui::Button* ball = nullptr;
  ui::Button* enterWindowPage = nullptr;
  ui::Button* windowOrEntendMirrorReverse = nullptr;
  std::atomic<bool> windowPageOpened{false};
  ui::Box* hidTipContainer = nullptr;
  ui::Label* label_share_desktop = nullptr;
  ui::Label* label_share_window = nullptr;
  ui::Label* label_tvmirror = nullptr;

  CastingPageBridge* mBridge = nullptr;  // kept for the process's life
  // The held start (software mode); UI thread only.
  std::shared_ptr<CastingStart> mStart;
  bool mShareRequestOpen = false;
  bool mEndedHere = false;  // with the number of the connection OnDisconnect closed
  uint32_t mEndedHereGeneration = 0;
  std::atomic<bool> mExtendThreadRuns{false};
  std::shared_ptr<std::atomic<bool>> mAlive;  // read by detached threads
  std::weak_ptr<nbase::WeakFlag> mWeakSelf;   // for tasks posted from workers
};

// 1 once the extended screen has been switched on (also the payload sent to
// the dongle); the main windows set it back to 0 when they unplug the
// virtual monitor.
extern std::atomic<uint32_t> g_extendScreenOn;

// The live casting page; null before the main window makes it and again once
// it is destroyed. UI thread only.
extern MirrorTypeSelectBox* g_mirrorTypeSelectBox;
