// Shared pieces of the receiver-page tests: the UI thread (registered as
// kThreadMain, with the skin loaded) and the background thread (kThreadMisc)
// that the test environment runs, calls onto the UI thread, bounded polls,
// a host window for the pages, and registry records of fake receivers.
#pragma once

// winsock2.h must come before windows.h.
#include <winsock2.h>

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/net/receiver_info.h"
#include "ui/core/box.h"
#include "ui/core/window_impl_base.h"

class TVClient;

class ShareTipsUIForm;

namespace receivers_test {

// The program's one receiver connection.
TVClient& Client();

// Generous: the suite runs in parallel on a loaded two-core machine.
constexpr DWORD kLongWaitMs = 20000;

// Runs task on the UI thread and waits for it to finish.
void RunOnUi(const std::function<void()>& task);
// Polls done on the UI thread until it holds or limitMs pass.
bool WaitOnUi(const std::function<bool()>& done, DWORD limitMs = kLongWaitMs);
// Polls done on the calling thread.
bool WaitFor(const std::function<bool()>& done, DWORD limitMs = kLongWaitMs);

// The layouts' error presenter records here instead of showing a box.
std::vector<std::wstring> LayoutErrors();

// A plain frameless window whose root box "container" takes a page; made
// and used on the UI thread. It deletes itself with its native window.
class HostForm : public ui::WindowImplBase {
 public:
  std::wstring GetWndClassName() const override { return L"VzReceiversTestHost"; }
  std::wstring GetLayoutFolder() override { return L""; }
  // The pages' pictures are named relative to the main window's folder.
  void InitWindow() override { SetLayoutFolder(L"basic"); }
  std::wstring GetLayoutFile() override;

  // Creates the window (980 x 640, not layered) and adds page to the root.
  static HostForm* Open(ui::Control* page);
  // Lays the tree out over the client area now, as the first paint would.
  void LayOut();
  void Destroy();
};

// The cast invitation's window, made (not shown) as the program makes it
// for a receiver the receiver list calls |receiverName|; null when it
// cannot be made. UI thread.
ShareTipsUIForm* CreateInvitation(const std::wstring& receiverName);

// A registry record: ipText "127.0.0.N"-style text, name and address.
ReceiverInfo MakeReceiver(const std::wstring& ipText, const std::wstring& name,
                          const sockaddr_in& address, const std::wstring& code = L"");
// 127.0.0.1 with a port.
sockaddr_in Loopback(uint16_t port);

// Puts the process-wide session state back after a test: the control
// connection closed, the registry, codes and address tables empty, the
// control port and the cast and link modes at their defaults.
void ResetSession();

}  // namespace receivers_test
