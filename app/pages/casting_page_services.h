// What the casting page needs from the main window, the notices, the file
// push, the control ball and the virtual-monitor driver. The shell fills it
// in at start-up (SetCastingPageServices); an empty entry is skipped with a
// log line, so the page runs (and is tested) without the other windows.
// Every entry is called on the UI thread unless its comment says otherwise.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/closure.h"
#include "base/weak_callback.h"
#include "engine/net/casting_page.h"

// The presenter's control ball window as the page sees it (the window
// itself is the ball's own class).
class BallMenu {
 public:
  virtual ~BallMenu() = default;
  // Closes the window later; the page forgets it at once.
  virtual void CloseMenu() = 0;
  // Hides the window without closing it, or shows it again.
  virtual void ShowMenu(bool show) = 0;
  virtual void PostRefreshList(const std::vector<ClientListEntry>& list) = 0;
  virtual void PostUpdateSwitchButtons() = 0;
};

class MirrorTypeSelectBox;

struct CastingPageServices {
  // Runs task on the UI thread after delayMs (0: as soon as possible); false
  // when it cannot be posted. Any thread. Default: kThreadMain.
  std::function<bool(std::function<void()> task, int delayMs)> postUiTask;
  // Runs task on the background thread every periodMs, `times` times in all,
  // while the page lives. Default: a repeated task on kThreadMisc.
  std::function<void(const nbase::WeakCallback<nbase::StdClosure>& task, int periodMs, int times)>
      postRepeatedMisc;

  // State of the main window.
  std::function<bool()> isDongleMode;
  std::function<bool()> audioEnabled;
  std::function<bool()> manualAcceptShare;
  // Posts a window message to the main window. Default: recordManager's.
  std::function<void(UINT message, WPARAM wParam, LPARAM lParam)> postMainMessage;
  // Font id of a row of the per-language font table (empty: keep the layout's).
  std::function<std::wstring(int row)> pageFont;

  // Notices over the main window. textId is a language string id.
  // A toast: closeButton, closes after ms, text colour (empty: layout's).
  std::function<void(const std::wstring& layout, const std::wstring& textId, bool closeButton,
                     int ms, const std::wstring& colour)>
      showToast;
  // The TVMirrorTipForm tip with a text.
  std::function<void(const std::wstring& textId)> showTvMirrorTip;
  // The casting-code prompt; answer(result, entered text): 0 confirmed, 1
  // cancelled, called once on the UI thread.
  std::function<void(std::function<void(int result, const std::wstring& text)> answer)>
      showCodePrompt;
  // The "wrong casting code" message box, owner-modal over the main window.
  std::function<void()> showWrongCode;
  // The consent window of a receiver's cast request; answer(0 accept, 1
  // refuse, other: closed otherwise). closeShareRequest closes it with 1.
  std::function<void(std::function<void(int result)> answer)> showShareRequest;
  std::function<void()> closeShareRequest;

  // File push: the file server's same-network base address (empty: not on
  // the receiver's network), the firewall rule (0 when in place), the
  // file-push window and the administrator tip.
  std::function<std::wstring()> fileServerBaseAddress;
  std::function<int()> ensureFirewallRule;
  std::function<void(const std::wstring& baseAddress)> showFilePushWindow;
  std::function<void()> showAdminTip;

  // Opens the control ball window at a screen point for the page.
  std::function<BallMenu*(MirrorTypeSelectBox* page, POINT screenPoint)> openBallMenu;

  // Virtual monitor and display topology (any thread). setDeviceStatus(0)
  // restores the presenter's topology and unplugs the monitor, (1) plugs it.
  std::function<void(int on)> setVMonitorStatus;
  std::function<bool()> findVMonitorDevice;
  std::function<std::wstring()> vmonitorDriverVersion;
  std::function<bool()> installMonitorDriver;
  std::function<bool()> removeMonitorDriver;
  std::function<uint32_t()> topologyId;
  std::function<void()> setTopologyExtend;
  std::function<uint32_t()> displayPathCount;
  std::function<void(uint32_t topology)> recordInitialTopology;

  // Dongle: connected to a receiver, error bits, DP cable, share-control state.
  std::function<bool()> dongleConnected;
  std::function<uint8_t()> dongleErrorBits;
  std::function<bool()> dongleIsDp;
  std::function<int()> dongleShareControlState;
  // The PC's system product name (UTF-8), shown in dongle mode.
  std::function<std::string()> osProductName;
};

// Replaces the services (the shell at start-up; tests); entries left empty
// keep their defaults. A set once handed out stays valid for the process's
// life, so a worker reading the services is never cut short.
void SetCastingPageServices(const CastingPageServices& services);
const CastingPageServices& CastingServices();
// Whether the services say the program runs with a dongle.
bool InDongleMode();
