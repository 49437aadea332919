#include "engine/devices/display_platform.h"

#include <atomic>

namespace {

class User32DisplayPlatform : public DisplayPlatform {
 public:
  BOOL EnumDevice(DWORD index, DISPLAY_DEVICEW* device) override {
    return EnumDisplayDevicesW(nullptr, index, device, 0);
  }
  BOOL EnumSettings(const wchar_t* deviceName, DWORD modeNum, DEVMODEW* mode) override {
    return EnumDisplaySettingsW(deviceName, modeNum, mode);
  }
  LONG GetBufferSizes(UINT32 flags, UINT32* pathCount, UINT32* modeCount) override {
    return ::GetDisplayConfigBufferSizes(flags, pathCount, modeCount);
  }
  LONG QueryConfig(UINT32 flags, UINT32* pathCount, DISPLAYCONFIG_PATH_INFO* paths,
                          UINT32* modeCount, DISPLAYCONFIG_MODE_INFO* modes,
                          DISPLAYCONFIG_TOPOLOGY_ID* topology) override {
    return ::QueryDisplayConfig(flags, pathCount, paths, modeCount, modes, topology);
  }
  LONG ApplyTopology(UINT32 flags) override {
    return ::SetDisplayConfig(0, nullptr, 0, nullptr, flags);
  }
};

std::atomic<DisplayPlatform*> g_displayPlatformOverride{nullptr};

}  // namespace

DisplayPlatform& SystemDisplayPlatform() {
  static User32DisplayPlatform platform;
  return platform;
}

DisplayPlatform& CurrentDisplayPlatform() {
  DisplayPlatform* p = g_displayPlatformOverride.load();
  return p ? *p : SystemDisplayPlatform();
}

ScopedDisplayPlatform::ScopedDisplayPlatform(DisplayPlatform* platform)
    : mPrevious(g_displayPlatformOverride.exchange(platform)) {}

ScopedDisplayPlatform::~ScopedDisplayPlatform() { g_displayPlatformOverride = mPrevious; }
