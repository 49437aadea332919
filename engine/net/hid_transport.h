// How the dongle link reaches HID devices: enumerate, open, write a report,
// read a report with a time-out, close (destroy the device). The real path
// is hidapi over the system's HID stack; tests put a fake dongle behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct HidDeviceEntry {
  std::string path;  // narrow device path, as the system gives it
  uint16_t vendorId = 0;
  uint16_t productId = 0;
};

// One open device; destroying it closes it. Write and Read may run on two
// threads at once; the device must not be destroyed while either runs.
class HidDevice {
 public:
  virtual ~HidDevice() = default;
  // Report lengths including the report-id byte.
  virtual int OutputReportLength() const = 0;
  virtual int InputReportLength() const = 0;
  // Writes one output report: the bytes written, or -1 with the system's
  // error code in *lastError.
  virtual int Write(const uint8_t* data, size_t length, uint32_t* lastError) = 0;
  // Reads one input report into data (at most length bytes): its length,
  // 0 when none came within timeoutMs, -1 when the device failed.
  virtual int Read(uint8_t* data, size_t length, int timeoutMs) = 0;
};

class HidTransport {
 public:
  virtual ~HidTransport() = default;
  // Prepares the HID stack; false when it cannot be used.
  virtual bool Init() = 0;
  virtual std::vector<HidDeviceEntry> Enumerate() = 0;
  // Null when the device cannot be opened.
  virtual std::unique_ptr<HidDevice> Open(const std::string& path) = 0;
  // Quick presence test of a remembered path (opening it for reading).
  virtual bool PathPresent(const std::string& path) = 0;
};

// hidapi over the system's HID stack.
HidTransport& SystemHidTransport();
// The transport the dongle link uses: the system's unless one was set.
HidTransport& CurrentHidTransport();
// Null goes back to the system's. Set while no link is open.
void SetHidTransport(HidTransport* transport);
