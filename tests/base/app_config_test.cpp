#include "base/app_config.h"

#include <gtest/gtest.h>

#include <string>

#include "base/init_order.h"

namespace {

// Built as an engine singleton is, ahead of every object of the ordinary
// priority: the configuration it reads is already in place.
struct ReadsConfigWhenBuilt {
  ReadsConfigWhenBuilt()
      : resourceFolder(AppConfig.resourceFolder),
        languageFolder(AppConfig.languageFolder),
        themeFolder(AppConfig.themeFolder) {}
  std::wstring resourceFolder;
  std::wstring languageFolder;
  std::wstring themeFolder;
};
ReadsConfigWhenBuilt g_readsConfig VZ_INIT_ENGINE;

TEST(AppConfig, IsBuiltBeforeOtherGlobalObjects) {
  EXPECT_EQ(L"resources\\", g_readsConfig.resourceFolder);
  EXPECT_EQ(L"lang\\en_US", g_readsConfig.languageFolder);
  EXPECT_EQ(L"themes\\default", g_readsConfig.themeFolder);
}

TEST(AppConfig, DefaultsBeforeStartUp) {
  EXPECT_EQ(L"", AppConfig.updateUrl);
  EXPECT_EQ(L"", AppConfig.fontFile);
  EXPECT_EQ(0, AppConfig.mirrorPanelEnabled);
  EXPECT_EQ(0u, AppConfig.initialTopology);
  const ConfigFlag* flags[] = {&AppConfig.zadeCameraOn, &AppConfig.zadeMicOn,
                               &AppConfig.zadeStarted, &AppConfig.dpUsbExtend,
                               &AppConfig.receiverBelow30, &AppConfig.resolutionSettingSupported,
                               &AppConfig.logSwitch};
  for (const ConfigFlag* flag : flags) EXPECT_EQ(0, flag->load());
  const uint8_t editions[] = {AppConfig.altSkinEdition, AppConfig.firmwareEdition,
                              AppConfig.extendScreenFeature, AppConfig.fixedVersionA,
                              AppConfig.fixedVersionB, AppConfig.longVersionKey,
                              AppConfig.secondBrand, AppConfig.extendSwitchItem};
  for (uint8_t edition : editions) EXPECT_EQ(0, edition);
}

TEST(AppConfig, DisconnectClearsTheConnectionFlagsButNotTheStartedFlag) {
  AppConfig.receiverBelow30 = 1;
  AppConfig.resolutionSettingSupported = 1;
  AppConfig.zadeCameraOn = 1;
  AppConfig.zadeMicOn = 1;
  AppConfig.zadeStarted = 1;
  AppConfig.ClearConnectionFlags();
  EXPECT_EQ(0, AppConfig.receiverBelow30);
  EXPECT_EQ(0, AppConfig.resolutionSettingSupported);
  EXPECT_EQ(0, AppConfig.zadeCameraOn);
  EXPECT_EQ(0, AppConfig.zadeMicOn);
  EXPECT_EQ(1, AppConfig.zadeStarted);
  AppConfig.zadeStarted = 0;
}

}  // namespace
