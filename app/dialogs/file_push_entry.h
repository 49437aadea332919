// What the casting page's file-push button needs of file sharing, in the
// shape of its services: the server's address on the receiver's network,
// the firewall step, the window and the administrator tip. UI thread.
#pragma once

#include <string>

// "http://<address>:8080" as the receiver reaches this PC; empty when this
// PC has no address on the receiver's network.
std::wstring FileServerBaseAddress();
// 0 when the receiver may reach the file server; -1 when the firewall rule
// needs administrator rights (the tip is then due).
int EnsureFirewallRule();
// Brings the file-push window to the front, making it for |baseAddress|
// when none is open.
void ShowFilePushWindow(const std::wstring& baseAddress);
// The administrator tip, modal over the main window.
void ShowAdminTip();
