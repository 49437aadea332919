// The HID_SYSTEM_INFO record's texts and display size, read from Windows.
#include <windows.h>

#include "engine/net/hid_payloads.h"
#include "engine/net/os_identity.h"

bool CollectSystemInfo(HIDSystemInfo* info, uint32_t programVersion) {
  // The one failure that stops the record; it comes first, so the other fields are then still
  // untouched.
  if (!OsVersionText(&info->osVersion)) return false;
  info->productName = OsProductNameUtf8();
  info->programVersion = programVersion;
  info->userName = UserNameUtf8();
  DisplayModeSize current{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  std::vector<DisplayModeSize> modes;
  DEVMODEW mode{};
  // Windows requires dmSize to be set before the structure is passed in.
  mode.dmSize = sizeof(mode);
  // Enumeration ends when the call returns false past the last mode; the cap of 10000 bounds the
  // loop regardless.
  for (DWORD i = 0; i < 10000 && EnumDisplaySettingsW(nullptr, i, &mode); ++i) {
    modes.push_back({static_cast<int32_t>(mode.dmPelsWidth), static_cast<int32_t>(mode.dmPelsHeight)});
  }
  const DisplayModeSize chosen = ChooseDisplayMode(current, modes);
  info->displayWidth = static_cast<uint16_t>(chosen.width);
  info->displayHeight = static_cast<uint16_t>(chosen.height);
  return true;
}
