// The program's notices behind the casting page: each entry opens its own
// window of the skin over the main window, and a prompt that cannot be
// shown answers "cancelled" so no start waits for it.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "app/pages/casting_page_notices.h"
#include "tests/app/pages/casting/casting_page_fixture.h"

namespace {

// Carries the wanted class name into the enumeration and the handle out; the handle stays null
// when nothing matches.
struct Found {
  const wchar_t* className;
  HWND hwnd = nullptr;
};

BOOL CALLBACK FindOwn(HWND hwnd, LPARAM param) {
  auto* found = reinterpret_cast<Found*>(param);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  wchar_t name[64] = {};
  ::GetClassNameW(hwnd, name, 64);
  // The process check keeps a window of the same class in another running program from matching.
  if (pid == ::GetCurrentProcessId() && wcscmp(name, found->className) == 0) {
    found->hwnd = hwnd;
    // Returning FALSE ends the enumeration at the first match.
    return FALSE;
  }
  return TRUE;
}

HWND FindOwnWindow(const wchar_t* className) {
  Found found{className};
  ::EnumWindows(&FindOwn, reinterpret_cast<LPARAM>(&found));
  return found.hwnd;
}

TEST(CastingNotices, EachNoticeOpensItsWindow) {
  CastingPageServices s;
  UseProgramNotices(&s);
  struct Case {
    const char* what;
    std::function<void()> show;
    const wchar_t* className;
  };
  int answers = 0;
  const Case cases[] = {
      {"toast",
       [&] { s.showToast(L"msg_edition_toast.xml", L"STRID_TIP7", true, 3000, L"white"); },
       L"UpdateToast"},
      {"reverse-casting tip", [&] { s.showTvMirrorTip(L"STRID_PLEASE_EXIT_MIRROR"); },
       L"TVMirrorTipForm"},
      {"code prompt", [&] { s.showCodePrompt([&](int, const std::wstring&) { ++answers; }); },
       L"MsgBox"},
      {"wrong code", [&] { s.showWrongCode(); }, L"MsgBoxWithIcon"},
      {"cast invitation", [&] { s.showShareRequest([&](int) { ++answers; }); },
       L"ShareTipsUIForm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.show();
    HWND hwnd = nullptr;
    // The condition stores the handle as it tests it, so after a timeout hwnd is null and the
    // clean-up below skips it.
    EXPECT_TRUE(casting_test::PumpUntil(
        [&] { return (hwnd = FindOwnWindow(c.className)) != nullptr; }, 5000));
    // The invitation is closed through its own service first. That may already destroy the window,
    // hence the IsWindow check on the next line.
    if (c.className == std::wstring(L"ShareTipsUIForm")) s.closeShareRequest();
    if (hwnd && ::IsWindow(hwnd)) ::DestroyWindow(hwnd);
    casting_test::PumpFor(50);
  }
  // Taking the prompts down from outside must not run their answer callbacks, which would raise
  // this count.
  EXPECT_EQ(answers, 0) << "nothing answered without the presenter";
}

}  // namespace
