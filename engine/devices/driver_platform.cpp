/*
 * Carries out the DriverPlatform calls with Win32 and SetupAPI. CurrentDriverPlatform returns the
 * override pointer when one is set and the single SystemPlatform otherwise, which is how
 * ScopedDriverPlatform redirects callers. In the adapter walk, EnumDisplayAdapters fills a
 * DriverDeviceInfo for each device and gives the visitor a reader that ends in ReadDriverVersion,
 * so a driver's registry key is opened just for the adapters the visitor asks about.
 */
#include "engine/devices/driver_platform.h"

#include <setupapi.h>
#include <shellapi.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "base/app_config.h"
#include "engine/devices/scoped_device_handles.h"

namespace {

// {4d36e968-e325-11ce-bfc1-08002be10318}: display adapters.
const GUID kDisplayAdapterClass = {
    0x4d36e968, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// Each property is read into a zeroed 520-byte buffer of which 259 bytes are
// offered: a longer value does not fit and reads as empty.
constexpr DWORD kPropertyBufferBytes = 520;
constexpr DWORD kPropertyOfferedBytes = 259;
constexpr DWORD kDriverVersionBytes = 256;

// The 259 offered bytes hold 129 whole wchar_t, so up to 128 characters and their terminator come
// through. A missing property also gives an empty string.
std::wstring ReadProperty(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property) {
  // Whole wchar_t units, so the last character is always a terminator.
  wchar_t buffer[kPropertyBufferBytes / sizeof(wchar_t)] = {};
  if (!SetupDiGetDeviceRegistryPropertyW(set, device, property, nullptr,
                                         reinterpret_cast<BYTE*>(buffer), kPropertyOfferedBytes,
                                         nullptr)) {
    return std::wstring();
  }
  return std::wstring(buffer);
}

// True says that the driver key opened, not that a version was found: a missing value or one of
// another type gives true with empty text. FindVMonitorDevice relies on the difference.
bool ReadDriverVersion(HDEVINFO set, SP_DEVINFO_DATA* device, std::string* version) {
  HKEY raw = SetupDiOpenDevRegKey(set, device, DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_READ);
  if (raw == INVALID_HANDLE_VALUE || raw == nullptr) return false;
  ScopedKey key(raw);
  // The extra byte leaves room for the terminator when the value fills all 256 bytes.
  char text[kDriverVersionBytes + 1] = {};
  DWORD size = kDriverVersionBytes;
  DWORD type = 0;
  if (RegQueryValueExA(raw, "DriverVersion", nullptr, &type, reinterpret_cast<BYTE*>(text),
                       &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    // The stored text need not end in a terminator.
    text[size < kDriverVersionBytes ? size : kDriverVersionBytes] = '\0';
    version->assign(text);
  } else {
    version->clear();
  }
  return true;
}

class SystemPlatform : public DriverPlatform {
 public:
  INT_PTR Execute(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                  int show) override {
    return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, verb, file, parameters, nullptr, show));
  }

  bool IsWindows7() override {
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) return false;
    return info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion == 6 &&
           info.dwMinorVersion == 1;
  }

  uint32_t FileVersionNumber() override { return ReadProgramFileVersion(); }

  std::wstring ProgramFolder() override {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
      const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (n == 0) return std::wstring();
      // A result equal to the buffer size means the path was cut, so the buffer doubles, from 260
      // to 520 and so on, and the call is repeated.
      if (n < path.size()) {
        std::wstring full(path.data(), n);
        const size_t slash = full.find_last_of(L'\\');
        return slash == std::wstring::npos ? std::wstring() : full.substr(0, slash + 1);
      }
      path.resize(path.size() * 2);
    }
  }

  bool IsWow64Process() override {
    using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, BOOL*);
    HMODULE kernel = GetModuleHandleW(L"kernel32");
    if (!kernel) return false;
    auto fn = reinterpret_cast<IsWow64ProcessFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
    BOOL wow64 = FALSE;
    return fn && fn(GetCurrentProcess(), &wow64) && wow64;
  }

  bool EnumDisplayAdapters(const AdapterVisitor& visit) override {
    HDEVINFO raw = SetupDiGetClassDevsW(&kDisplayAdapterClass, nullptr, nullptr, DIGCF_PRESENT);
    if (raw == INVALID_HANDLE_VALUE) return false;
    ScopedDevInfo set(raw);
    SP_DEVINFO_DATA device{};
    // SetupDiEnumDeviceInfo fails unless the size is set beforehand.
    device.cbSize = sizeof(device);
    for (DWORD index = 0; SetupDiEnumDeviceInfo(raw, index, &device); ++index) {
      DriverDeviceInfo info;
      info.className = ReadProperty(raw, &device, SPDRP_CLASS);
      info.description = ReadProperty(raw, &device, SPDRP_DEVICEDESC);
      info.driverKeyName = ReadProperty(raw, &device, SPDRP_DRIVER);
      info.friendlyName = ReadProperty(raw, &device, SPDRP_FRIENDLYNAME);
      info.devInst = device.DevInst;
      info.classGuid = device.ClassGuid;
      SP_DEVINFO_DATA* current = &device;
      // The reader holds the set handle and the address of device, which the next step overwrites.
      // A visitor must therefore call it during its own visit and not keep it.
      const VersionReader reader = [raw, current](std::string* version) {
        return ReadDriverVersion(raw, current, version);
      };
      if (visit(info, reader)) break;
    }
    // Also reached when no adapter is present, so true alone does not mean that the visitor was
    // called.
    return true;
  }
};

// Null selects the system platform. The pointer is constant-initialised, so g_driverHelper's
// constructor can already read it during static initialisation.
std::atomic<DriverPlatform*> g_driverPlatformOverride{nullptr};

}  // namespace

uint32_t ReadProgramFileVersion() {
  if (AppConfig.fixedVersionA) return 0x02010100;
  if (AppConfig.fixedVersionB) return 0x01010100;
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 0;
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  if (size == 0) return 0;
  std::vector<uint8_t> block(size);
  if (!GetFileVersionInfoW(path, 0, size, block.data())) return 0;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) ||
      !fixed || fixedSize < sizeof(VS_FIXEDFILEINFO)) {
    return 0;
  }
  const uint32_t major = HIWORD(fixed->dwFileVersionMS) & 0xFF;
  const uint32_t minor = LOWORD(fixed->dwFileVersionMS) & 0xFF;
  const uint32_t build = HIWORD(fixed->dwFileVersionLS) & 0xFF;
  const uint32_t revision = LOWORD(fixed->dwFileVersionLS) & 0xFF;
  return major << 24 | minor << 16 | build << 8 | revision;
}

DriverPlatform& SystemDriverPlatform() {
  static SystemPlatform platform;
  return platform;
}

DriverPlatform& CurrentDriverPlatform() {
  DriverPlatform* p = g_driverPlatformOverride.load();
  return p ? *p : SystemDriverPlatform();
}

// The pointer found here is put back by the destructor, so nested objects must end in reverse
// order. The platform is not owned and must outlive this object.
ScopedDriverPlatform::ScopedDriverPlatform(DriverPlatform* platform)
    : mPrevious(g_driverPlatformOverride.exchange(platform)) {}

ScopedDriverPlatform::~ScopedDriverPlatform() { g_driverPlatformOverride = mPrevious; }
