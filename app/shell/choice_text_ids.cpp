/*
 * Turns a menu choice, a failure code or a window message into the language id of the text to
 * show. MainWindowTipTextId takes the messages and hands failure codes on to ZadeErrorTextId. The
 * results point to string literals, so a caller must not free them.
 */
#include "app/shell/choice_text_ids.h"

#include "base/log.h"
#include "engine/net/receiver_state.h"
#include "engine/net/tv_window_messages.h"

const wchar_t* ResolutionTextId(int32_t choice) {
  switch (choice) {
    case 0: return L"STRID_RESOLUTION_DEFAULT";
    case 1: return L"STRID_1080";
    case 2: return L"STRID_720";
    case 3: return L"STRID_2K";
    default: return nullptr;
  }
}

const wchar_t* ZadeReminderTextId(int32_t choice) {
  switch (choice) {
    case 0: return L"STRID_ZADE_DEFAULT";
    case 1: return L"STRID_REMINDER_TURN_OFF";
    case 2: return L"STRID_NO_REMINDER_WITHIN_A_DAY";
    case 3: return L"STRID_NO_REMINDER_WITHIN_A_WEEK";
    case 4: return L"STRID_NO_REMINDER_WITHIN_A_MONTH";
    default: return nullptr;
  }
}

// Unlike the two choice tables this one has no null result: a code it does not list, such as 5,
// gives STRID_ZADE_TIP5.
const wchar_t* ZadeErrorTextId(int32_t code) {
  switch (code) {
    case 0: return L"STRID_ZADE_TIP1";
    case -1: return L"STRID_ZADE_TIP2";
    case -2: return L"STRID_ZADE_TIP3";
    case -3: return L"STRID_TIP5";
    case -4: return L"STRID_ZADE_TIP4";
    case -5: return L"STRID_ZADE_TIP7";
    default: return L"STRID_ZADE_TIP5";
  }
}

const wchar_t* MainWindowTipTextId(UINT message, WPARAM wParam) {
  switch (message) {
    case WM_TV_LOCKED:
      return L"STRID_TIP_LOCKED";
    case WM_ZADE_NOT_SPEAKER:
      return wParam ? L"STRID_ZADE_TIP6" : L"STRID_TIP5";
    case WM_ZADE_ERROR: {
      // The low 32 bits hold the signed code: -3 posted as 0xFFFFFFFFFFFFFFFD is cut to 0xFFFFFFFD
      // and reads as -3 again.
      int32_t code = static_cast<int32_t>(static_cast<uint32_t>(wParam));
      if (code == -3 && g_presenterState.load() != 2) {
        LogPrintf("ZADE error -3 while presenter (state %d): no tip\n", g_presenterState.load());
        return nullptr;
      }
      return ZadeErrorTextId(code);
    }
    default:
      return nullptr;
  }
}
