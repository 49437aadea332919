#include "app/shell/room_device_reminder.h"

#include "app/shell/basic_form.h"
#include "base/log.h"
#include "engine/devices/device_io.h"
#include "engine/devices/driver_helper.h"

namespace {

constexpr int kDeviceOpenTries = 7;
constexpr uint64_t kFileTimeUnitsPerDay = 864000000000ULL;

uint32_t DaysSinceStoredChoice() {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, g_driverHelper.SubKey().c_str(), 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return kUnknownDays;
  }
  SYSTEMTIME saved = {};
  DWORD type = 0;
  DWORD size = sizeof(saved);
  LONG read = RegQueryValueExW(key, L"SettingLocalTime", nullptr, &type,
                               reinterpret_cast<BYTE*>(&saved), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_BINARY || size != sizeof(saved)) return kUnknownDays;
  return DaysSince(saved, now);
}

// Opens the driver's control device up to kDeviceOpenTries times; the
// installation starts (not waited for) after the first failure only.
void LookForDriver(const wchar_t* path, const char* hardwareId, bool camera) {
  DeviceIo& io = CurrentDeviceIo();
  for (int attempt = 0; attempt < kDeviceOpenTries; ++attempt) {
    HANDLE device = io.OpenPath(path, GENERIC_READ | GENERIC_WRITE, 0);
    if (device != INVALID_HANDLE_VALUE && device != nullptr) {
      LogPrintfW(L"%ls opened\n", path);
      io.Close(device);
      return;
    }
    LogPrintfW(L"%ls not opened\n", path);
    if (attempt == 0) {
      LogPrintf("installing the driver %s\n", hardwareId);
      DriverHelper installer(hardwareId);
      if (camera) {
        installer.InstallCameraDriver();
      } else {
        installer.InstallAudioDriver();
      }
    }
  }
}

}  // namespace

uint32_t DaysSince(const SYSTEMTIME& saved, const SYSTEMTIME& now) {
  FILETIME savedFile = {};
  FILETIME nowFile = {};
  if (!SystemTimeToFileTime(&saved, &savedFile) || !SystemTimeToFileTime(&now, &nowFile)) {
    return kUnknownDays;
  }
  ULARGE_INTEGER a;
  a.LowPart = savedFile.dwLowDateTime;
  a.HighPart = savedFile.dwHighDateTime;
  ULARGE_INTEGER b;
  b.LowPart = nowFile.dwLowDateTime;
  b.HighPart = nowFile.dwHighDateTime;
  // Unsigned on purpose: a saved time in the future gives a huge count, so
  // a stored choice is reset rather than kept for ever.
  return static_cast<uint32_t>((b.QuadPart - a.QuadPart) / kFileTimeUnitsPerDay);
}

bool ShouldLookForDrivers(bool choiceRead, uint32_t choice, uint32_t days, bool* resetChoice) {
  *resetChoice = false;
  if (!choiceRead) return true;
  uint32_t period = 0;
  switch (choice) {
    case 1: return false;
    case 2: period = 1; break;
    case 3: period = 7; break;
    case 4: period = 30; break;
    default: return true;
  }
  if (days < period) return false;
  *resetChoice = true;
  return true;
}

DWORD WINAPI BasicForm::InstallVAduioDriver(LPVOID) {
  // The default playback device was read by InitWindow on the UI thread.
  uint32_t days = DaysSinceStoredChoice();
  LogPrintf("days since the room-device choice: %u\n", days);
  uint32_t choice = 0;
  bool read = g_driverHelper.GetZADE_SettingIntervalFromRegister(&choice);
  if (!read) LogPrintf("SettingInterval not read\n");
  bool reset = false;
  if (!ShouldLookForDrivers(read, choice, days, &reset)) return 0;
  if (reset) g_driverHelper.WriteIntervalToRegister(0);
  LookForDriver(DriverHelper::kAudioDevicePath, DriverHelper::kAudioHardwareId, false);
  LookForDriver(DriverHelper::kCameraDevicePath, DriverHelper::kCameraHardwareId, true);
  return 0;
}
