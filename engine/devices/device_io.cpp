#include "engine/devices/device_io.h"

#include <setupapi.h>

#include <atomic>
#include <memory>

#include "base/log.h"
#include "engine/devices/scoped_device_handles.h"

namespace {

struct HeapFreer {
  void operator()(void* p) const { HeapFree(GetProcessHeap(), 0, p); }
};

class SystemIo : public DeviceIo {
 public:
  HANDLE OpenInterface(const GUID& interfaceClass, DWORD member) override {
    HDEVINFO raw = SetupDiGetClassDevsW(&interfaceClass, nullptr, nullptr,
                                        DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (raw == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
    // The set and the detail record are freed on every road out.
    ScopedDevInfo set(raw);
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof(data);
    if (!SetupDiEnumDeviceInterfaces(raw, nullptr, &interfaceClass, member, &data)) {
      LogPrintf("GetLastError=%lu\n", GetLastError());
      return INVALID_HANDLE_VALUE;
    }
    LogPrintf("Enumerate Interface Data Succeed!\n");
    DWORD needed = 0;
    if (SetupDiGetDeviceInterfaceDetailW(raw, &data, nullptr, 0, &needed, nullptr) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
      return INVALID_HANDLE_VALUE;
    }
    LogPrintf("Probe Interface Data Buffer Length Succeed!\n");
    std::unique_ptr<void, HeapFreer> block(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, needed));
    if (!block) return INVALID_HANDLE_VALUE;
    auto* detail = static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(block.get());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    LogPrintf("Allocate Interface Data Buffer Length Succeed!\n");
    const BOOL got = SetupDiGetDeviceInterfaceDetailW(raw, &data, detail, needed, nullptr, nullptr);
    LogPrintf("GetLastError=%lu\n", got ? 0ul : GetLastError());
    if (!got) return INVALID_HANDLE_VALUE;
    HANDLE device = OpenPath(detail->DevicePath, GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (device == INVALID_HANDLE_VALUE) {
      LogPrintf("GetLastError=%lu\n", GetLastError());
      return INVALID_HANDLE_VALUE;
    }
    LogPrintf("Create Handle to Interface Data Succeed!\n");
    return device;
  }

  HANDLE OpenPath(const wchar_t* path, DWORD access, DWORD share) override {
    return CreateFileW(path, access, share, nullptr, OPEN_EXISTING, 0, nullptr);
  }

  BOOL Control(HANDLE device, DWORD code, const void* in, DWORD inSize, void* out,
               DWORD outSize, DWORD* returned) override {
    DWORD ignored = 0;
    return DeviceIoControl(device, code, const_cast<void*>(in), inSize, out, outSize,
                           returned ? returned : &ignored, nullptr);
  }

  void Close(HANDLE device) override {
    if (device && device != INVALID_HANDLE_VALUE) CloseHandle(device);
  }
};

std::atomic<DeviceIo*> g_deviceIoOverride{nullptr};

}  // namespace

DeviceIo& SystemDeviceIo() {
  static SystemIo io;
  return io;
}

DeviceIo& CurrentDeviceIo() {
  DeviceIo* io = g_deviceIoOverride.load();
  return io ? *io : SystemDeviceIo();
}

bool QueryDeviceFlag(HANDLE device, DWORD code) {
  if (device == INVALID_HANDLE_VALUE || device == nullptr) return false;
  uint8_t flag = 0;
  DWORD returned = 0;
  if (!CurrentDeviceIo().Control(device, code, nullptr, 0, &flag, sizeof(flag), &returned)) {
    return false;
  }
  return flag != 0;
}

ScopedDeviceIo::ScopedDeviceIo(DeviceIo* io) : mPrevious(g_deviceIoOverride.exchange(io)) {}

ScopedDeviceIo::~ScopedDeviceIo() { g_deviceIoOverride = mPrevious; }
