// The application configuration block: paths, the update address and the
// run-time flags that the shell, the engine and the UI share. No file
// stands behind it: defaults come from static initialisation (before any
// other global object of the program is built), wWinMain completes the
// paths, and the byte flags follow the connection while the program runs.
//
// Thread-safety: the strings are written on the main thread before any other
// thread of the program starts and are read-only afterwards. The flags are
// single bytes switched between 0 and 1 by several threads and read without
// a lock, hence atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

using ConfigFlag = std::atomic<uint8_t>;

struct AppConfiguration {
  ConfigFlag mirrorPanelEnabled{0};  // reverse-stream player shows its panel
  std::wstring updateUrl;            // address of the update check
  std::wstring resourceFolder = L"resources\\";  // skin folder, trailing "\"
  std::wstring languageFolder = L"lang\\en_US";  // below the resource folder
  std::wstring themeFolder = L"themes\\default";  // layouts, below the resource folder
  std::wstring fontFile;                          // embedded font, below the resource folder
  ConfigFlag zadeCameraOn{0};    // the room camera is offered to the PC
  ConfigFlag zadeMicOn{0};       // the room microphone is offered to the PC
  ConfigFlag zadeStarted{0};     // room-device feeders started once this run
  ConfigFlag dpUsbExtend{0};     // dongle reported a DP-over-USB extended link
  ConfigFlag receiverBelow30{0};  // receiver version below 30: no room devices
  ConfigFlag resolutionSettingSupported{0};
  std::atomic<uint32_t> initialTopology{0};  // topology before the first extend
  ConfigFlag logSwitch{0};       // LogPrintf / LogPrintfW write only when set

  // Edition fields: fixed for the whole run in this product.
  uint8_t altSkinEdition = 0;
  uint8_t firmwareEdition = 0;
  uint8_t extendScreenFeature = 0;
  uint8_t fixedVersionA = 0;
  uint8_t fixedVersionB = 0;
  uint8_t longVersionKey = 0;
  uint8_t secondBrand = 0;
  uint8_t extendSwitchItem = 0;
  uint8_t softV1Ui = 0;  // set to 1 by wWinMain before any reader runs

  // Back to the run-time flags' state after a disconnect.
  void ClearConnectionFlags();
};

extern AppConfiguration AppConfig;
