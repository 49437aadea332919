// A stand-in USB casting dongle behind the HID transport seam. It is a real
// peer of the PC's dongle link: it reads the PC's output reports and builds
// its own input reports from the report layout alone (32-byte little-endian
// header with the magic "VOLMAR", 4096-byte reports), never through the
// sender's encoders, so a layout fault on one side cannot hide behind a
// helper shared with the other.
//
// It can also misbehave: fail writes with a chosen system error, fail reads,
// vanish from USB, answer with another report length, and send short,
// oversized or garbled reports.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/net/hid_transport.h"
#include "tests/support/fake_wire.h"

namespace fake {

// Dongle packet types as the firmware knows them.
constexpr uint8_t kDongleSystemInfo = 0;
constexpr uint8_t kDongleProjection = 3;
constexpr uint8_t kDongleHostExit = 4;
constexpr uint8_t kDongleVideoFrame = 11;
constexpr uint8_t kDongleAudioFrame = 12;
constexpr uint8_t kDongleConnectionState = 101;
constexpr uint8_t kDongleKeepAlive = 102;
constexpr uint8_t kDongleTvReport = 104;
constexpr uint8_t kDongleVideoParam = 107;
constexpr uint8_t kDongleTouch = 108;
constexpr uint8_t kDongleTvCommand = 201;

constexpr int kDongleReportBytes = 4096;
constexpr int kDongleHeaderBytes = 32;
constexpr int kDongleRoom = kDongleReportBytes - kDongleHeaderBytes;
constexpr uint16_t kDongleVendor = 0x022B;
constexpr uint16_t kDongleProduct = 0x3001;

// One output report as the dongle reads it.
struct DongleReport {
  size_t writtenBytes = 0;
  uint8_t reportId = 0;
  uint8_t type = 0;
  bool magicOk = false;
  uint16_t sequence = 0;
  uint16_t count = 0;
  uint16_t index = 0;
  uint16_t length = 0;
  bool reservedZero = false;  // bytes 16-31
  bool paddingZero = false;   // bytes after the fragment
  Bytes payload;
};

// A packet put back together from the reports of one sequence number.
struct DonglePacket {
  uint8_t type = 0;
  uint16_t sequence = 0;
  uint16_t count = 0;
  size_t firstReport = 0;  // position of its first report in the stream
  bool contiguous = true;  // no other packet's report between its own
  std::vector<uint16_t> fragmentLengths;
  Bytes payload;
};

// An input report: header fields and payload, padded to reportLength.
Bytes MakeDongleReport(uint8_t type, uint16_t sequence, uint16_t count, uint16_t index,
                       const Bytes& payload, size_t reportLength = kDongleReportBytes,
                       uint8_t reportId = 9);

class FakeDongle : public HidTransport {
 public:
  static constexpr const char* kPath = "\\\\?\\hid#vid_022b&pid_3001#fake-dongle#{4d1e55b2}";

  FakeDongle();
  ~FakeDongle() override;

  // --- HidTransport ---
  bool Init() override;
  std::vector<HidDeviceEntry> Enumerate() override;
  std::unique_ptr<HidDevice> Open(const std::string& path) override;
  bool PathPresent(const std::string& path) override;

  // --- behaviour ---
  void SetInitFails(bool fails);
  void SetPlugged(bool plugged);
  void SetOutputReportLength(int length);
  // Another HID device in the enumeration (Wine lists a mouse and a keyboard).
  void AddForeignDevice(const std::string& path, uint16_t vendor, uint16_t product,
                        int outputReportLength);
  // After `after` more good writes, the next `count` writes fail with this
  // system error.
  void FailWrites(int count, uint32_t error, int after = 0);
  // The next read reports a device failure.
  void FailNextRead();

  // --- dongle to PC ---
  // A packet cut into input reports under the given sequence number.
  void SendPacket(uint8_t type, const Bytes& payload, uint16_t sequence);
  // One input report exactly as given (any length).
  void SendReport(const Bytes& report);

  // --- what the PC wrote ---
  std::vector<DongleReport> Reports() const;
  std::vector<DonglePacket> Packets() const;
  std::vector<DonglePacket> PacketsOfType(uint8_t type) const;
  bool WaitForPackets(uint8_t type, size_t count, int timeoutMs) const;
  void ClearReports();

  // --- counters ---
  int InitCalls() const;
  int EnumerateCalls() const;
  int PathPresentCalls() const;
  int OpenCalls() const;
  int OpenHandles() const;
  int ReadersNow() const;
  int MaxConcurrentReaders() const;
  void ResetMaxConcurrentReaders();
  // Waits until at most this many handles are open.
  bool WaitOpenHandlesAtMost(int count, int timeoutMs) const;

  struct State;

 private:
  std::shared_ptr<State> mState;
};

}  // namespace fake
