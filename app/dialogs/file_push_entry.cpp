#include "app/dialogs/file_push_entry.h"

#include "app/dialogs/admin_tip_form.h"
#include "app/dialogs/file_push_wnd.h"
#include "app/dialogs/firewall_rule.h"
#include "app/dialogs/same_lan_url.h"
#include "app/shell/app_globals.h"
#include "base/string_util.h"

std::wstring FileServerBaseAddress() { return nbase::Utf8ToWide(GetSameLanBaseUrl()); }

int EnsureFirewallRule() { return PrepareFirewallForFileServer() ? 0 : -1; }

void ShowFilePushWindow(const std::wstring& baseAddress) {
  bool created = false;
  FilePushWnd::Show(nbase::WideToUtf8(baseAddress), &created);
}

void ShowAdminTip() { (new AdminTipForm())->ShowModal(g_mainHwnd.load()); }
