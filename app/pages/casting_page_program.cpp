#include "app/pages/casting_page_program.h"

#include "app/dialogs/firewall_rule.h"
#include "app/dialogs/same_lan_url.h"
#include "app/pages/ball_expand_wnd.h"
#include "app/shell/app_globals.h"
#include "app/shell/basic_form.h"
#include "app/shell/font_override.h"
#include "app/shell/hid_status.h"
#include "base/string_util.h"

void UseProgramState(CastingPageServices* s) {
  s->isDongleMode = [] { return g_mainForm && g_mainForm->isDongleMode != 0; };
  s->audioEnabled = [] { return !g_mainForm || g_mainForm->audioEnabled != 0; };
  s->manualAcceptShare = [] { return g_mainForm && g_mainForm->manualAcceptShare != 0; };
  s->pageFont = [](int row) {
    if (!g_pageFontTable || row < 0 || row >= kFontOverrideRows) return std::wstring();
    return g_pageFontTable[row].fontId;
  };
  s->fileServerBaseAddress = [] { return nbase::Utf8ToWide(GetSameLanBaseUrl()); };
  s->ensureFirewallRule = [] { return PrepareFirewallForFileServer() ? 0 : 1; };
  s->openBallMenu = [](MirrorTypeSelectBox* page, POINT point) {
    return OpenBallExpandWnd(page, point);
  };
  s->dongleConnected = [] { return g_hidStatus.connection != 0; };
  s->dongleIsDp = [] { return g_hidStatus.dp != 0; };
  s->dongleShareControlState = [] { return static_cast<int>(g_hidStatus.shareCtl); };
}
