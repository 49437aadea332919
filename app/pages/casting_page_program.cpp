#include "app/pages/casting_page_program.h"

#include "app/dialogs/file_push_entry.h"
#include "app/pages/ball_expand_wnd.h"
#include "app/shell/app_globals.h"
#include "app/shell/basic_form.h"
#include "app/shell/font_override.h"
#include "app/shell/hid_status.h"

void UseProgramState(CastingPageServices* s) {
  s->isDongleMode = [] { return g_mainForm && g_mainForm->isDongleMode != 0; };
  s->audioEnabled = [] { return !g_mainForm || g_mainForm->audioEnabled != 0; };
  s->manualAcceptShare = [] { return g_mainForm && g_mainForm->manualAcceptShare != 0; };
  s->pageFont = [](int row) {
    if (!g_pageFontTable || row < 0 || row >= kFontOverrideRows) return std::wstring();
    return g_pageFontTable[row].fontId;
  };
  s->fileServerBaseAddress = &FileServerBaseAddress;
  s->ensureFirewallRule = &EnsureFirewallRule;
  s->showFilePushWindow = &ShowFilePushWindow;
  s->showAdminTip = &ShowAdminTip;
  s->openBallMenu = [](MirrorTypeSelectBox* page, POINT point) {
    return OpenBallExpandWnd(page, point);
  };
  s->dongleConnected = [] { return g_hidStatus.connection != 0; };
  s->dongleIsDp = [] { return g_hidStatus.dp != 0; };
  s->dongleShareControlState = [] { return static_cast<int>(g_hidStatus.shareCtl); };
}
