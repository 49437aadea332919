#ifndef ENGINE_DEVICES_DRIVER_HELPER_H_
#define ENGINE_DEVICES_DRIVER_HELPER_H_

#include <windows.h>

#include <cstdint>
#include <string>

#include "engine/devices/driver_platform.h"

// The program's three drivers (virtual monitor, virtual microphone, virtual
// camera) and the user's room-device reminder setting:
// - installs and removes a driver with the driver tool beside the program,
//   elevated through the shell and hidden, without waiting for it;
// - finds the virtual monitor among the display adapters, with its driver
//   version, and plugs it in or out;
// - tells whether the microphone and camera drivers are present;
// - keeps "SettingInterval" and "SettingLocalTime" under the per-user key
//   "SOFTWARE\Vazedu\V<major>.<minor>.<build>".
// System calls go through CurrentDriverPlatform(), CurrentDeviceIo() and
// CurrentDisplayPlatform().
//
// Threads: the process-wide answers (Wow64, tool path, the found monitor,
// the monitor switch) are guarded, so any thread may call; one object is
// used by one thread at a time.
class DriverHelper {
 public:
  // Hardware ids of the three drivers.
  static constexpr const char* kAudioHardwareId = "*ZADEAudio";
  static constexpr const char* kCameraHardwareId = "Root\\ZADECamera";
  static constexpr const char* kMonitorHardwareId = "Root\\ZevOvudore";
  // Control devices of the microphone and camera drivers.
  static constexpr const wchar_t* kAudioDevicePath = L"\\\\.\\ZADEAudioIrp";
  static constexpr const wchar_t* kCameraDevicePath = L"\\\\.\\ZADECameraIrp";
  // Parameter text of the shell's command processor, in wide characters.
  static constexpr size_t kParametersCapacity = 1024;

  // The settings object: only the registry sub-key is set.
  DriverHelper();
  explicit DriverHelper(const char* hardwareId);
  ~DriverHelper();
  DriverHelper(const DriverHelper&) = delete;
  DriverHelper& operator=(const DriverHelper&) = delete;

  // Sub-key from the program's file version, or from the version given
  // (packed major<<24 | minor<<16 | build<<8 | revision).
  void SetSubKey();
  void SetSubKey(uint32_t fileVersion);
  const std::wstring& SubKey() const { return mSubKey; }
  const std::string& HardwareId() const { return mHardwareId; }
  const std::wstring& InfPath() const { return mInfPath; }

  // 1 when the program runs on 64-bit Windows (a 32-bit build under WOW64,
  // or a 64-bit build), else 0; asked once per process. The first call also
  // fixes the driver tool's path.
  static int IsWow64();
  // "<program folder>driver\devcon\x64\devcon.exe".
  static std::wstring DevconPath();

  // Writes "SettingInterval" and the local time as "SettingLocalTime".
  void WriteIntervalToRegister(uint32_t interval);
  // True with the value when "SettingInterval" is a REG_DWORD; otherwise
  // false and 0.
  bool GetZADE_SettingIntervalFromRegister(uint32_t* interval);

  // Both room-device drivers answer: their control device opens, or is
  // refused because another program holds it.
  static bool isInstallAudioAndCamera();

  // Start the driver tool for a package; nothing on Windows 7.
  void InstallMonitorDriver();
  void InstallAudioDriver();
  void InstallCameraDriver();
  // Removes the driver of this object's hardware id when flag is set.
  void RemoveDriver(bool flag);

  // The command processor's parameters for the tool (each call site's text,
  // exposed for the log and for tests).
  static std::wstring InstallParameters(const std::wstring& devcon, const std::wstring& inf,
                                        const std::string& hardwareId);
  static std::wstring RemoveParameters(const std::wstring& devcon, const std::string& hardwareId);

  // Looks for the virtual monitor among the present display adapters and
  // keeps its device record and driver version.
  static bool FindVMonitorDevice();
  static DriverDeviceInfo VMonitorDevice();
  static std::string VMonitorDriverVersion();
  // Plugs the virtual monitor in (1) or out (0); acts only on a change of
  // status after the first call. False when the monitor is missing or the
  // switch failed (then the next call tries again).
  static bool SetDeviceStatus(int status);

  // "a.b.c.d" texts compared field by field; missing fields count as 0.
  static bool IsVersionLower(const char* a, const char* b);

  // Forgets the process-wide answers and the monitor switch (tests).
  static void ForgetProcessState();

 private:
  void RunDevcon(const std::wstring& parameters, bool logCommand);
  void Install(const wchar_t* relativeInf, bool logDevcon);

  std::wstring mInfPath;
  std::string mHardwareId;
  std::wstring mSubKey;
};

// The settings object of the program, built during static initialisation.
extern DriverHelper g_driverHelper;

#endif  // ENGINE_DEVICES_DRIVER_HELPER_H_
