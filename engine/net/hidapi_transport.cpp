// The real HID path: hidapi for enumeration, reads and writes, and the HID
// class driver's capabilities for the report lengths (hidapi keeps them to
// itself).
#include "engine/net/hid_transport.h"

#include <windows.h>

// MinGW's HID headers declare the functions without C linkage.
extern "C" {
#include <hidsdi.h>
}

#include <atomic>

#include <hidapi.h>

#include "base/log.h"

namespace {

// Input and output report lengths from the device's HID capabilities.
bool QueryReportLengths(const std::string& path, int* outputLength, int* inputLength) {
  // No access rights are needed for the capabilities; full sharing keeps
  // hidapi's own handle working.
  HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = false;
  PHIDP_PREPARSED_DATA data = nullptr;
  if (HidD_GetPreparsedData(file, &data)) {
    HIDP_CAPS caps{};
    if (HidP_GetCaps(data, &caps) == HIDP_STATUS_SUCCESS) {
      *outputLength = caps.OutputReportByteLength;
      *inputLength = caps.InputReportByteLength;
      ok = true;
    }
    HidD_FreePreparsedData(data);
  }
  CloseHandle(file);
  return ok;
}

class HidapiDevice : public HidDevice {
 public:
  HidapiDevice(hid_device* device, int outputLength, int inputLength)
      : mDevice(device), mOutputLength(outputLength), mInputLength(inputLength) {}
  ~HidapiDevice() override { hid_close(mDevice); }
  HidapiDevice(const HidapiDevice&) = delete;
  HidapiDevice& operator=(const HidapiDevice&) = delete;

  int OutputReportLength() const override { return mOutputLength; }
  int InputReportLength() const override { return mInputLength; }

  int Write(const uint8_t* data, size_t length, uint32_t* lastError) override {
    SetLastError(0);
    const int written = hid_write(mDevice, data, length);
    // A write that did not finish in time leaves ERROR_IO_PENDING here.
    *lastError = written < 0 ? GetLastError() : 0;
    return written;
  }

  int Read(uint8_t* data, size_t length, int timeoutMs) override {
    return hid_read_timeout(mDevice, data, length, timeoutMs);
  }

 private:
  hid_device* mDevice;
  int mOutputLength;
  int mInputLength;
};

class HidapiTransport : public HidTransport {
 public:
  bool Init() override {
    if (hid_init() == 0) return true;
    LogPrintfW(L"hid_init failed: %ls\n", hid_error(nullptr));
    return false;
  }

  std::vector<HidDeviceEntry> Enumerate() override {
    std::vector<HidDeviceEntry> found;
    hid_device_info* list = hid_enumerate(0, 0);
    for (hid_device_info* d = list; d; d = d->next) {
      HidDeviceEntry entry;
      entry.path = d->path ? d->path : "";
      entry.vendorId = d->vendor_id;
      entry.productId = d->product_id;
      found.push_back(entry);
    }
    hid_free_enumeration(list);
    return found;
  }

  std::unique_ptr<HidDevice> Open(const std::string& path) override {
    int outputLength = 0;
    int inputLength = 0;
    if (!QueryReportLengths(path, &outputLength, &inputLength)) return nullptr;
    hid_device* device = hid_open_path(path.c_str());
    if (!device) return nullptr;
    return std::make_unique<HidapiDevice>(device, outputLength, inputLength);
  }

  bool PathPresent(const std::string& path) override {
    // Write sharing too: the open link holds the device for writing.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
  }
};

std::atomic<HidTransport*> g_transport{nullptr};

}  // namespace

HidTransport& SystemHidTransport() {
  static HidapiTransport transport;
  return transport;
}

HidTransport& CurrentHidTransport() {
  HidTransport* set = g_transport.load();
  return set ? *set : SystemHidTransport();
}

void SetHidTransport(HidTransport* transport) { g_transport = transport; }
