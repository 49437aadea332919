#include <gtest/gtest.h>

#include <string>

#include "app/shell/app_entry.h"

namespace {

struct ModeCase {
  const wchar_t* commandLine;
  const wchar_t* modulePath;
  bool dongleAttached;
  bool dongleMode;
  bool dongleAsked;
};

TEST(ModeChoice, FirstMatchingRuleWins) {
  const ModeCase cases[] = {
      {L"--service --soft", L"C:\\P\\Vazedu.exe", false, true, false},
      {L"x --soft", L"C:\\P\\Vazedu.exe", true, false, false},
      {L"--SOFT", L"C:\\P\\Vazedu.exe", true, true, true},     // switch is case-sensitive
      {L"", L"C:\\P\\VazeduSoft.exe", true, false, false},     // file name ignores case
      {L"", L"C:\\P\\vazedu_soft.exe", true, false, false},
      {L"", L"C:\\Soft\\Vazedu.exe", true, true, true},        // a folder does not count
      {L"", L"C:\\Soft\\Vazedu.exe", false, false, true},
      {nullptr, L"", false, false, true},                      // no path: the dongle decides
      {nullptr, L"VazeduSoft.exe", true, true, true},          // no backslash at all
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(std::wstring(c.commandLine ? c.commandLine : L"(null)") + L" | " + c.modulePath);
    bool asked = false;
    bool dongle = ChooseDongleMode(c.commandLine, c.modulePath, [&] {
      asked = true;
      return c.dongleAttached;
    });
    EXPECT_EQ(c.dongleMode, dongle);
    EXPECT_EQ(c.dongleAsked, asked);
  }
}

TEST(ModeChoice, LanguageFolderByUiLanguage) {
  EXPECT_EQ(L"lang\\Hungarian_Hungary", LanguageFolderFor(1038));
  EXPECT_EQ(L"lang\\Japanese_Japan", LanguageFolderFor(1041));
  EXPECT_EQ(L"lang\\Korean_Korea", LanguageFolderFor(1042));
  EXPECT_EQ(L"lang\\zh_CN", LanguageFolderFor(2052));
  EXPECT_EQ(L"lang\\en_US", LanguageFolderFor(1033));
  EXPECT_EQ(L"lang\\en_US", LanguageFolderFor(1031));
}

TEST(ModeChoice, UpdateAddressCarriesTheFixedQuery) {
  std::wstring url = kUpdateCheckUrl;
  EXPECT_EQ(0u, url.find(L"https://"));
  EXPECT_NE(std::wstring::npos, url.find(L":8502/zedizora/getversion?app_id=zuvezezar&apptype=windows"));
}

}  // namespace

namespace {

TEST(SingleInstance, SecondStartFindsTheFirst) {
  HANDLE first = nullptr;
  ASSERT_FALSE(AnotherInstanceRunning(&first));
  ASSERT_NE(nullptr, first);
  // The first instance has no window yet: the second still ends quietly.
  HANDLE second = nullptr;
  EXPECT_TRUE(AnotherInstanceRunning(&second));
  EXPECT_EQ(nullptr, second);
  CloseHandle(first);
  HANDLE again = nullptr;
  EXPECT_FALSE(AnotherInstanceRunning(&again));
  if (again) CloseHandle(again);
}

}  // namespace
