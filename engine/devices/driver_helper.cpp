/*
 * Builds quoted command lines for the driver tool and starts them elevated, probes the driver
 * control devices, and switches the virtual monitor. Two function-local singletons hold what all
 * objects share: ProcessState for the answers already found, MonitorSwitch for the status last
 * applied, each behind its own mutex. SetDeviceStatus holds the switch lock while
 * FindVMonitorDevice takes the state lock, so code that needs both must take them in that order.
 * An object itself carries just its hardware id, last package path and registry sub-key.
 */
#include "engine/devices/driver_helper.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <type_traits>

#include "base/app_config.h"
#include "base/init_order.h"
#include "base/log.h"
#include "base/string_util.h"
#include "engine/devices/device_io.h"
#include "engine/devices/display_manager.h"
#include "engine/devices/scoped_device_handles.h"

// The constructor runs SetSubKey, which reads AppConfig and the program's file version, so both
// must be usable at this point of static initialisation.
DriverHelper g_driverHelper VZ_INIT_ENGINE;

namespace {

constexpr wchar_t kKeyRoot[] = L"SOFTWARE\\Vazedu\\";
constexpr wchar_t kIntervalValue[] = L"SettingInterval";
constexpr wchar_t kLocalTimeValue[] = L"SettingLocalTime";
constexpr wchar_t kDevconRelative[] = L"driver\\devcon\\x64\\devcon.exe";

// Process-wide answers, made once per run.
struct ProcessState {
  std::mutex lock;
  int wow64 = -1;  // -1 until asked
  std::wstring devconPath;
  DriverDeviceInfo vmonitor;
  std::string vmonitorVersion;  // "DriverVersion" of the found monitor
};

ProcessState& State() {
  static ProcessState state;
  return state;
}

// The virtual-monitor switch: whether it has acted and the status applied.
struct MonitorSwitch {
  std::mutex lock;
  // Needed beside lastStatus because 0 is also a real status: without it a first call with 0 would
  // match the initial lastStatus and unplug nothing.
  bool hasInit = false;
  int lastStatus = 0;
};

MonitorSwitch& Switch() {
  static MonitorSwitch s;
  return s;
}

std::wstring Widen(const std::string& text) { return nbase::Utf8ToWide(text); }
std::string Narrow(const std::wstring& text) { return nbase::WideToUtf8(text); }

// A driver device counts as installed when its control device opens, or is
// refused because another program (or our own feeder) holds it.
bool DeviceAnswers(const wchar_t* path, const char* name) {
  DeviceIo& io = CurrentDeviceIo();
  HANDLE device = io.OpenPath(path, GENERIC_READ | GENERIC_WRITE, 0);
  if (device != INVALID_HANDLE_VALUE) {
    // The open is only a probe. It asks for no sharing, so a handle kept here would shut out later
    // opens, such as VirtualMicro::Open.
    io.Close(device);
    LogPrintf("func:%s,line:%d,%s is installed\n", "DriverHelper::isInstallAudioAndCamera",
              __LINE__, name);
    return true;
  }
  // Read before any logging call, which could overwrite the thread's last error.
  const DWORD error = GetLastError();
  if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
    LogPrintf("func:%s,line:%d,%s is installed and in use (%lu)\n",
              "DriverHelper::isInstallAudioAndCamera", __LINE__, name, error);
    return true;
  }
  LogPrintf("func:%s,line:%d,%s is not installed (%lu)\n", "DriverHelper::isInstallAudioAndCamera",
            __LINE__, name, error);
  return false;
}

void ParseVersion(const char* text, unsigned short fields[4]) {
  // Fields that sscanf does not reach keep this zero: "3.2" gives 3, 2, 0, 0, and a null or
  // non-numeric text gives four zeros.
  fields[0] = fields[1] = fields[2] = fields[3] = 0;
  if (text) std::sscanf(text, "%hu.%hu.%hu.%hu", &fields[0], &fields[1], &fields[2], &fields[3]);
}

}  // namespace

DriverHelper::DriverHelper() { SetSubKey(); }

DriverHelper::DriverHelper(const char* hardwareId) : mHardwareId(hardwareId ? hardwareId : "") {
  SetSubKey();
  IsWow64();
}

DriverHelper::~DriverHelper() = default;

void DriverHelper::SetSubKey() { SetSubKey(CurrentDriverPlatform().FileVersionNumber()); }

void DriverHelper::SetSubKey(uint32_t fileVersion) {
  wchar_t version[48];
  // The lowest byte, the revision, is left out: 0x02010100 gives "V2.1.1", or "Version2.1.1" with
  // longVersionKey, so builds that differ only in revision share their settings.
  std::swprintf(version, 48, AppConfig.longVersionKey ? L"Version%u.%u.%u" : L"V%u.%u.%u",
                (fileVersion >> 24) & 0xFF, (fileVersion >> 16) & 0xFF, (fileVersion >> 8) & 0xFF);
  mSubKey = std::wstring(kKeyRoot) + version;
  LogPrintfW(L"func:%s,line:%d,subKey:%s\n", L"DriverHelper::SetSubKey", __LINE__, mSubKey.c_str());
}

int DriverHelper::IsWow64() {
  ProcessState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  // The tool path is stored under the same lock and test as the flag, so whoever sees wow64 at 0
  // or 1 also finds devconPath set.
  if (state.wow64 < 0) {
    DriverPlatform& platform = CurrentDriverPlatform();
    // The question is whether Windows is 64-bit (the tool and the drivers are
    // x64): a 64-bit build is not under WOW64 but the answer is still yes.
    const bool is64 = sizeof(void*) == 8 || platform.IsWow64Process();
    state.wow64 = is64 ? 1 : 0;
    state.devconPath = platform.ProgramFolder() + kDevconRelative;
    LogPrintf("******* bIsWow64 = %d **********\n", state.wow64);
  }
  return state.wow64;
}

std::wstring DriverHelper::DevconPath() {
  // Must run before the lock below is taken: it fills devconPath and locks the same non-recursive
  // mutex, so calling it with the lock held would deadlock.
  IsWow64();
  ProcessState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  return state.devconPath;
}

void DriverHelper::WriteIntervalToRegister(uint32_t interval) {
  HKEY raw = nullptr;
  LONG result = RegCreateKeyExW(HKEY_CURRENT_USER, mSubKey.c_str(), 0, nullptr, 0, KEY_WRITE,
                                nullptr, &raw, nullptr);
  if (result != ERROR_SUCCESS) {
    LogPrintf("func:%s,line:%d,RegCreateKeyEx failed %ld\n",
              "DriverHelper::SetReminderZADEInterval", __LINE__, static_cast<long>(result));
    return;
  }
  ScopedKey key(raw);
  const DWORD value = interval;
  result = RegSetValueExW(raw, kIntervalValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof(value));
  if (result != ERROR_SUCCESS) {
    LogPrintf("func:%s,line:%d,RegSetValueEx SettingInterval failed %ld\n",
              "DriverHelper::SetReminderZADEInterval", __LINE__, static_cast<long>(result));
    return;
  }
  SYSTEMTIME now{};
  GetLocalTime(&now);
  static_assert(sizeof(now) == 16, "SettingLocalTime holds a 16-byte SYSTEMTIME");
  result = RegSetValueExW(raw, kLocalTimeValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&now),
                          sizeof(now));
  if (result != ERROR_SUCCESS) {
    LogPrintf("func:%s,line:%d,RegSetValueEx SettingLocalTime failed %ld\n",
              "DriverHelper::SetReminderZADEInterval", __LINE__, static_cast<long>(result));
    return;
  }
  LogPrintf("func:%s,line:%d,interval %u written\n", "DriverHelper::SetReminderZADEInterval",
            __LINE__, interval);
}

bool DriverHelper::GetZADE_SettingIntervalFromRegister(uint32_t* interval) {
  if (interval) *interval = 0;
  HKEY raw = nullptr;
  LONG result = RegOpenKeyExW(HKEY_CURRENT_USER, mSubKey.c_str(), 0, KEY_READ, &raw);
  if (result != ERROR_SUCCESS) {
    LogPrintf("func:%s,line:%d,RegOpenKeyEx failed %ld\n",
              "DriverHelper::GetZADE_SettingIntervalFromRegister", __LINE__,
              static_cast<long>(result));
    return false;
  }
  ScopedKey key(raw);
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof(value);
  result = RegQueryValueExW(raw, kIntervalValue, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                            &size);
  if (result != ERROR_SUCCESS) {
    LogPrintf("func:%s,line:%d,RegQueryValueEx failed %ld\n",
              "DriverHelper::GetZADE_SettingIntervalFromRegister", __LINE__,
              static_cast<long>(result));
    return false;
  }
  // A longer value has already failed in the query with ERROR_MORE_DATA. This catches another
  // type, or a REG_DWORD of fewer than four bytes.
  if (type != REG_DWORD || size != sizeof(value)) return false;
  if (interval) *interval = value;
  return true;
}

bool DriverHelper::isInstallAudioAndCamera() {
  // Both results are taken before the && so that the camera is probed and logged even when the
  // audio driver is missing.
  const bool audio = DeviceAnswers(kAudioDevicePath, "ZADEAudioIrp");
  const bool camera = DeviceAnswers(kCameraDevicePath, "ZADECameraIrp");
  return audio && camera;
}

// With tool C:\P\devcon.exe, package C:\P\a.inf and id *ZADEAudio the tool is finally started as
// "C:\P\devcon.exe" install "C:\P\a.inf" "*ZADEAudio". The inner quotes keep a program folder with
// blanks in one argument.
std::wstring DriverHelper::InstallParameters(const std::wstring& devcon, const std::wstring& inf,
                                             const std::string& hardwareId) {
  // Two blanks after /c, the whole command in one more pair of quotes (the
  // command processor strips the outer pair), and a trailing blank.
  return L"/c  \"\"" + devcon + L"\" install \"" + inf + L"\" \"" + Widen(hardwareId) + L"\"\" ";
}

std::wstring DriverHelper::RemoveParameters(const std::wstring& devcon,
                                            const std::string& hardwareId) {
  return L"/c  \"\"" + devcon + L"\" remove \"" + Widen(hardwareId) + L"\"\" ";
}

void DriverHelper::RunDevcon(const std::wstring& parameters, bool logCommand) {
  // The limit counts a terminator: 1023 characters still run, 1024 do not.
  if (parameters.size() >= kParametersCapacity) {
    // A cut command line would run something else than meant.
    LogPrintf("func:%s,line:%d,command of %u characters is too long, not started\n",
              "DriverHelper::RunDevcon", __LINE__, static_cast<unsigned>(parameters.size()));
    return;
  }
  if (logCommand) LogPrintfW(L"szCommandLine:%s\n", parameters.c_str());
  // The result is only logged, so callers learn neither whether the tool started nor how it ended.
  // A value of 32 or below means that the start failed.
  const INT_PTR result =
      CurrentDriverPlatform().Execute(L"runas", L"cmd.exe", parameters.c_str(), SW_HIDE);
  LogPrintf("(%d)%s\n", static_cast<int>(result), Narrow(parameters).c_str());
}

void DriverHelper::Install(const wchar_t* relativeInf, bool logDevcon) {
  DriverPlatform& platform = CurrentDriverPlatform();
  if (platform.IsWindows7()) {
    LogPrintf("func:%s,line:%d,Windows 7: no driver installed\n", "DriverHelper::Install",
              __LINE__);
    return;
  }
  // ProgramFolder ends in a backslash, so the relative path is appended as it is. Being set after
  // the Windows 7 test, mInfPath keeps its former value when nothing is installed.
  mInfPath = platform.ProgramFolder() + relativeInf;
  const std::wstring devcon = DevconPath();
  if (logDevcon) {
    LogPrintf("infPath:%s,devconPath:%s\n", Narrow(mInfPath).c_str(), Narrow(devcon).c_str());
  } else {
    LogPrintf("infPath:%s\n", Narrow(mInfPath).c_str());
  }
  RunDevcon(InstallParameters(devcon, mInfPath, mHardwareId), true);
}

void DriverHelper::InstallMonitorDriver() {
  Install(L"driver\\package\\Monitor\\ZevOvudore.inf", true);
}

void DriverHelper::InstallAudioDriver() { Install(L"driver\\package\\Audio\\ZADEAudio.inf", false); }

void DriverHelper::InstallCameraDriver() {
  Install(L"driver\\package\\Camera\\ZADECamera.inf", false);
}

void DriverHelper::RemoveDriver(bool flag) {
  if (CurrentDriverPlatform().IsWindows7()) {
    LogPrintf("func:%s,line:%d,Windows 7: driver removal refused\n", "DriverHelper::RemoveDriver",
              __LINE__);
    return;
  }
  if (!flag) return;
  RunDevcon(RemoveParameters(DevconPath(), mHardwareId), false);
}

bool DriverHelper::FindVMonitorDevice() {
  const std::wstring wanted = DisplayManager::VMonitorDescription();
  bool found = false;
  DriverDeviceInfo info;
  std::string version;
  bool versionRead = false;
  // The walk stops at the first adapter whose description equals the wanted text exactly. The
  // version is read inside the visitor because the reader works on the device record of the
  // current step.
  const bool listed = CurrentDriverPlatform().EnumDisplayAdapters(
      [&](const DriverDeviceInfo& device, const DriverPlatform::VersionReader& readVersion) {
        if (device.description != wanted) return false;
        found = true;
        info = device;
        versionRead = readVersion(&version);
        return true;
      });
  if (!listed || !found) return false;
  if (!versionRead) {
    LogPrintf("Error: SetupDiOpenDevRegKey failed.\n");
  } else {
    LogPrintf("driverVersionValue:%s\n", version.c_str());
  }
  ProcessState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.vmonitor = info;
  // When the driver key did not open, the earlier version text stays. When it opened without a
  // usable value, version is empty and replaces that text.
  if (versionRead) state.vmonitorVersion = version;
  return true;
}

DriverDeviceInfo DriverHelper::VMonitorDevice() {
  ProcessState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  return state.vmonitor;
}

std::string DriverHelper::VMonitorDriverVersion() {
  ProcessState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  return state.vmonitorVersion;
}

bool DriverHelper::SetDeviceStatus(int status) {
  MonitorSwitch& sw = Switch();
  // One switch at a time: the UI thread and the dongle reader both call it.
  std::lock_guard<std::mutex> hold(sw.lock);
  LogPrintf("hasInit:%d,bStatusFalg:%d\n", sw.hasInit ? 1 : 0, status);
  if (AppConfig.fixedVersionA) return true;
  // After a successful call with 1, a second 1 ends here without touching the device, while a 0
  // goes on to unplug.
  if (sw.hasInit && status == sw.lastStatus) return true;
  if (!FindVMonitorDevice()) return false;

  // Stays true when no action is needed, so a monitor already in the wanted state counts as a
  // success and its status is remembered.
  bool switched = true;
  if (status != 0) {
    if (!DisplayManager::IsVMonitorVaild()) {
      DeviceIo& io = CurrentDeviceIo();
      HANDLE device = DisplayManager::OpenVMonitorControl();
      if (device == INVALID_HANDLE_VALUE) {
        switched = false;
      } else {
        uint8_t out[DisplayManager::kVMonitorControlBufferSize] = {};
        DWORD returned = 0;
        switched = io.Control(device, DisplayManager::kPlugVMonitorCode, nullptr, 0, out,
                              sizeof(out), &returned) != FALSE;
        io.Close(device);
      }
    }
  } else if (DisplayManager::IsVMonitorVaild()) {
    if (!AppConfig.dpUsbExtend) DisplayManager::ResetUserInitialScreenView();
    switched = DisplayManager::UnplugVMonitor();
  } else if (AppConfig.fixedVersionB) {
    // Here the virtual monitor is not reported as valid, yet an unplug is still sent in extend or
    // clone topology. In another topology nothing is sent and the call succeeds.
    const uint32_t topology = DisplayManager::GetTopologyId();
    if (topology == DisplayManager::kTopologyExtend || topology == DisplayManager::kTopologyClone) {
      switched = DisplayManager::UnplugVMonitor();
    }
  }
  if (!switched) {
    // Not remembered, so the next call with this status tries again.
    LogPrintf("func:%s,line:%d,virtual monitor switch to %d failed\n",
              "DriverHelper::SetDeviceStatus", __LINE__, status);
    return false;
  }
  sw.lastStatus = status;
  sw.hasInit = true;
  return true;
}

bool DriverHelper::IsVersionLower(const char* a, const char* b) {
  unsigned short left[4];
  unsigned short right[4];
  ParseVersion(a, left);
  ParseVersion(b, right);
  for (int i = 0; i < 4; ++i) {
    if (left[i] != right[i]) return left[i] < right[i];
  }
  return false;
}

void DriverHelper::ForgetProcessState() {
  {
    // The inner block releases the state lock before the switch lock is taken. Holding it longer
    // would reverse the order used by SetDeviceStatus and could deadlock with it.
    ProcessState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    state.wow64 = -1;
    state.devconPath.clear();
    state.vmonitor = DriverDeviceInfo();
    state.vmonitorVersion.clear();
  }
  MonitorSwitch& sw = Switch();
  std::lock_guard<std::mutex> hold(sw.lock);
  sw.hasInit = false;
  sw.lastStatus = 0;
}
