#include "app/shell/app_globals.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Built ahead of the ordinary priority but after the shell's own names,
// whatever the link order.
struct ReadsLabelsWhenBuilt {
  std::wstring resolution = g_resolutionLabelTextId;
  std::wstring zade = g_zadeLabelTextId;
};
ReadsLabelsWhenBuilt g_readsLabels __attribute__((init_priority(5000)));

TEST(AppGlobals, DefaultsBeforeStartUp) {
  EXPECT_EQ(nullptr, g_hInstance);
  EXPECT_EQ(0, g_uiLanguage);
  EXPECT_EQ(nullptr, g_mainForm);
  EXPECT_EQ(0, g_resolutionChoice);
  EXPECT_EQ(0, g_zadeReminderChoice);
  EXPECT_EQ(L"STRID_RESOLUTION_DEFAULT", g_resolutionLabelTextId);
  EXPECT_EQ(L"STRID_ZADE_DEFAULT", g_zadeLabelTextId);
  EXPECT_STREQ(L"Vazedu", kMainWindowClassName);
  EXPECT_STREQ(L"Vazedu", kMainWindowTitle);
}

TEST(AppGlobals, AreBuiltBeforeOrdinaryGlobalObjects) {
  EXPECT_EQ(L"STRID_RESOLUTION_DEFAULT", g_readsLabels.resolution);
  EXPECT_EQ(L"STRID_ZADE_DEFAULT", g_readsLabels.zade);
}

}  // namespace
