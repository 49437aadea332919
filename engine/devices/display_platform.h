#ifndef ENGINE_DEVICES_DISPLAY_PLATFORM_H_
#define ENGINE_DEVICES_DISPLAY_PLATFORM_H_

#include <windows.h>

// The system's display enumeration and configuration query, behind one seam
// so the topology logic runs against tables where the platform lacks the
// displays (one Wine adapter, no virtual monitor). Any thread.
class DisplayPlatform {
 public:
  virtual ~DisplayPlatform() = default;
  // EnumDisplayDevicesW(null, index, device, 0).
  virtual BOOL EnumDevice(DWORD index, DISPLAY_DEVICEW* device) = 0;
  // EnumDisplaySettingsW.
  virtual BOOL EnumSettings(const wchar_t* deviceName, DWORD modeNum,
                                   DEVMODEW* mode) = 0;
  virtual LONG GetBufferSizes(UINT32 flags, UINT32* pathCount,
                                           UINT32* modeCount) = 0;
  virtual LONG QueryConfig(UINT32 flags, UINT32* pathCount,
                                  DISPLAYCONFIG_PATH_INFO* paths,
                                  UINT32* modeCount,
                                  DISPLAYCONFIG_MODE_INFO* modes,
                                  DISPLAYCONFIG_TOPOLOGY_ID* topology) = 0;
  // SetDisplayConfig without paths or modes (a topology flag with
  // SDC_APPLY). Tables that never switch may leave it; it then refuses.
  virtual LONG ApplyTopology(UINT32 flags) {
    (void)flags;
    return ERROR_NOT_SUPPORTED;
  }
};

// The real functions of user32.
DisplayPlatform& SystemDisplayPlatform();

// The platform DisplayManager uses: the system's unless a test replaced it.
DisplayPlatform& CurrentDisplayPlatform();

// Replaces the platform for the lifetime of the object (tests).
class ScopedDisplayPlatform {
 public:
  explicit ScopedDisplayPlatform(DisplayPlatform* platform);
  ~ScopedDisplayPlatform();
  ScopedDisplayPlatform(const ScopedDisplayPlatform&) = delete;
  ScopedDisplayPlatform& operator=(const ScopedDisplayPlatform&) = delete;

 private:
  DisplayPlatform* mPrevious;
};

#endif  // ENGINE_DEVICES_DISPLAY_PLATFORM_H_
