#ifndef ENGINE_DEVICES_DRIVER_PLATFORM_H_
#define ENGINE_DEVICES_DRIVER_PLATFORM_H_

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

// One device of the display-adapter class as the device registry describes
// it. Copies compare nothing; assignment copies all six fields.
struct DriverDeviceInfo {
  std::wstring friendlyName;   // SPDRP_FRIENDLYNAME
  std::wstring className;      // SPDRP_CLASS
  std::wstring description;    // SPDRP_DEVICEDESC
  std::wstring driverKeyName;  // SPDRP_DRIVER
  DWORD devInst = 0;
  GUID classGuid{};
};

// What driver installation needs of the system besides the driver devices
// themselves (those are behind DeviceIo): starting the elevated driver tool,
// the program's version and folder, the system's bitness and version, and
// the display adapters of the device manager. Behind one seam because the
// tool must never run from a test and the virtual monitor only exists where
// its driver was installed. Any thread.
class DriverPlatform {
 public:
  // Reads the "DriverVersion" of the adapter being visited into *version
  // (at most 256 bytes, terminated); false when its driver key does not open.
  using VersionReader = std::function<bool(std::string* version)>;
  // Gets each adapter in device-manager order; returning true stops the walk.
  using AdapterVisitor =
      std::function<bool(const DriverDeviceInfo& info, const VersionReader& readVersion)>;

  virtual ~DriverPlatform() = default;
  // ShellExecuteW(no window, verb, file, parameters, no folder, show); its
  // result (above 32 on success).
  virtual INT_PTR Execute(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                          int show) = 0;
  // GetVersionExW reports Windows NT 6.1.
  virtual bool IsWindows7() = 0;
  // The program's file version, major<<24 | minor<<16 | build<<8 | revision.
  virtual uint32_t FileVersionNumber() = 0;
  // The program's folder: its module path up to and including the last "\".
  virtual std::wstring ProgramFolder() = 0;
  // IsWow64Process of this process, resolved from kernel32 at run time;
  // false when the function is absent or fails.
  virtual bool IsWow64Process() = 0;
  // The present devices of the display-adapter class; false when the device
  // set cannot be made.
  virtual bool EnumDisplayAdapters(const AdapterVisitor& visit) = 0;
};

// The program's own file version from its version resource (packed as
// above; 0x02010100 or 0x01010100 for the fixed-version editions, 0 when
// there is no version resource). Works before wWinMain.
uint32_t ReadProgramFileVersion();

// ShellExecuteW, the version resource, kernel32 and SetupAPI.
DriverPlatform& SystemDriverPlatform();

// The platform DriverHelper uses: the system's unless a test replaced it.
DriverPlatform& CurrentDriverPlatform();

// Replaces the platform for the lifetime of the object (tests).
class ScopedDriverPlatform {
 public:
  explicit ScopedDriverPlatform(DriverPlatform* platform);
  ~ScopedDriverPlatform();
  ScopedDriverPlatform(const ScopedDriverPlatform&) = delete;
  ScopedDriverPlatform& operator=(const ScopedDriverPlatform&) = delete;

 private:
  DriverPlatform* mPrevious;
};

#endif  // ENGINE_DEVICES_DRIVER_PLATFORM_H_
