#include "tests/support/fake_dongle.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>

namespace fake {

namespace {

const char kDongleMagic[6] = {'V', 'O', 'L', 'M', 'A', 'R'};

struct ForeignDevice {
  HidDeviceEntry entry;
  int outputLength = 64;
};

bool AllZero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i]) return false;
  }
  return true;
}

DongleReport ParseOutputReport(const uint8_t* data, size_t length) {
  DongleReport r;
  r.writtenBytes = length;
  if (length < static_cast<size_t>(kDongleHeaderBytes)) return r;
  r.reportId = data[0];
  r.type = data[1];
  r.magicOk = std::memcmp(data + 2, kDongleMagic, 6) == 0;
  r.sequence = GetLe16(data + 8);
  r.count = GetLe16(data + 10);
  r.index = GetLe16(data + 12);
  r.length = GetLe16(data + 14);
  r.reservedZero = AllZero(data + 16, 16);
  const size_t carried = length - kDongleHeaderBytes;
  const size_t take = std::min<size_t>(r.length, carried);
  r.payload.assign(data + kDongleHeaderBytes, data + kDongleHeaderBytes + take);
  r.paddingZero = AllZero(data + kDongleHeaderBytes + take, carried - take);
  return r;
}

}  // namespace

Bytes MakeDongleReport(uint8_t type, uint16_t sequence, uint16_t count, uint16_t index,
                       const Bytes& payload, size_t reportLength, uint8_t reportId) {
  Bytes report;
  report.push_back(reportId);
  report.push_back(type);
  report.insert(report.end(), kDongleMagic, kDongleMagic + 6);
  PutLe16(report, sequence);
  PutLe16(report, count);
  PutLe16(report, index);
  PutLe16(report, static_cast<uint16_t>(payload.size()));
  report.resize(kDongleHeaderBytes, 0);
  report.insert(report.end(), payload.begin(), payload.end());
  if (report.size() < reportLength) report.resize(reportLength, 0);
  return report;
}

struct FakeDongle::State {
  mutable std::mutex lock;
  mutable std::condition_variable changed;
  bool initFails = false;
  bool plugged = true;
  int outputLength = kDongleReportBytes;
  int inputLength = kDongleReportBytes;
  std::vector<ForeignDevice> foreign;
  int failWrites = 0;
  int failAfter = 0;
  uint32_t failError = 0;
  bool failNextRead = false;
  std::deque<Bytes> input;
  std::vector<DongleReport> reports;
  int initCalls = 0;
  int enumerateCalls = 0;
  int pathPresentCalls = 0;
  int openCalls = 0;
  int openHandles = 0;
  int readersNow = 0;
  int maxReaders = 0;
};

namespace {

class FakeDongleHandle : public HidDevice {
 public:
  FakeDongleHandle(std::shared_ptr<FakeDongle::State> state, int outputLength, int inputLength)
      : mState(std::move(state)), mOutputLength(outputLength), mInputLength(inputLength) {}
  ~FakeDongleHandle() override {
    std::lock_guard<std::mutex> hold(mState->lock);
    --mState->openHandles;
    mState->changed.notify_all();
  }

  int OutputReportLength() const override { return mOutputLength; }
  int InputReportLength() const override { return mInputLength; }

  int Write(const uint8_t* data, size_t length, uint32_t* lastError) override {
    std::lock_guard<std::mutex> hold(mState->lock);
    if (!mState->plugged) {
      *lastError = 1167;  // ERROR_DEVICE_NOT_CONNECTED
      return -1;
    }
    if (mState->failWrites > 0 && mState->failAfter > 0) {
      --mState->failAfter;
    } else if (mState->failWrites > 0) {
      --mState->failWrites;
      *lastError = mState->failError;
      return -1;
    }
    *lastError = 0;
    mState->reports.push_back(ParseOutputReport(data, length));
    mState->changed.notify_all();
    return static_cast<int>(length);
  }

  int Read(uint8_t* data, size_t length, int timeoutMs) override {
    std::unique_lock<std::mutex> hold(mState->lock);
    ++mState->readersNow;
    mState->maxReaders = std::max(mState->maxReaders, mState->readersNow);
    const bool ready = mState->changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
      return !mState->input.empty() || mState->failNextRead || !mState->plugged;
    });
    --mState->readersNow;
    if (!ready) return 0;
    if (mState->failNextRead || !mState->plugged) {
      mState->failNextRead = false;
      return -1;
    }
    Bytes report = std::move(mState->input.front());
    mState->input.pop_front();
    mState->changed.notify_all();
    // A HID read never gives more than the caller's buffer holds.
    const size_t n = std::min(length, report.size());
    std::memcpy(data, report.data(), n);
    return static_cast<int>(n);
  }

 private:
  std::shared_ptr<FakeDongle::State> mState;
  int mOutputLength;
  int mInputLength;
};

}  // namespace

FakeDongle::FakeDongle() : mState(std::make_shared<State>()) {}
FakeDongle::~FakeDongle() = default;

bool FakeDongle::Init() {
  std::lock_guard<std::mutex> hold(mState->lock);
  ++mState->initCalls;
  return !mState->initFails;
}

std::vector<HidDeviceEntry> FakeDongle::Enumerate() {
  std::lock_guard<std::mutex> hold(mState->lock);
  ++mState->enumerateCalls;
  std::vector<HidDeviceEntry> list;
  for (const ForeignDevice& d : mState->foreign) list.push_back(d.entry);
  if (mState->plugged) {
    HidDeviceEntry self;
    self.path = kPath;
    self.vendorId = kDongleVendor;
    self.productId = kDongleProduct;
    list.push_back(self);
  }
  return list;
}

std::unique_ptr<HidDevice> FakeDongle::Open(const std::string& path) {
  std::lock_guard<std::mutex> hold(mState->lock);
  ++mState->openCalls;
  int outputLength = 0;
  if (path == kPath && mState->plugged) {
    outputLength = mState->outputLength;
  } else {
    for (const ForeignDevice& d : mState->foreign) {
      if (d.entry.path == path) outputLength = d.outputLength;
    }
  }
  if (!outputLength) return nullptr;
  ++mState->openHandles;
  const int inputLength = path == kPath ? mState->inputLength : outputLength;
  return std::make_unique<FakeDongleHandle>(mState, outputLength, inputLength);
}

bool FakeDongle::PathPresent(const std::string& path) {
  std::lock_guard<std::mutex> hold(mState->lock);
  ++mState->pathPresentCalls;
  return path == kPath && mState->plugged;
}

void FakeDongle::SetInitFails(bool fails) {
  std::lock_guard<std::mutex> hold(mState->lock);
  mState->initFails = fails;
}

void FakeDongle::SetPlugged(bool plugged) {
  std::lock_guard<std::mutex> hold(mState->lock);
  mState->plugged = plugged;
  mState->changed.notify_all();
}

void FakeDongle::SetOutputReportLength(int length) {
  std::lock_guard<std::mutex> hold(mState->lock);
  mState->outputLength = length;
}

void FakeDongle::AddForeignDevice(const std::string& path, uint16_t vendor, uint16_t product,
                                  int outputReportLength) {
  std::lock_guard<std::mutex> hold(mState->lock);
  ForeignDevice d;
  d.entry.path = path;
  d.entry.vendorId = vendor;
  d.entry.productId = product;
  d.outputLength = outputReportLength;
  mState->foreign.push_back(d);
}

void FakeDongle::FailWrites(int count, uint32_t error, int after) {
  std::lock_guard<std::mutex> hold(mState->lock);
  mState->failWrites = count;
  mState->failAfter = after;
  mState->failError = error;
}

void FakeDongle::FailNextRead() {
  std::lock_guard<std::mutex> hold(mState->lock);
  mState->failNextRead = true;
  mState->changed.notify_all();
}

void FakeDongle::SendPacket(uint8_t type, const Bytes& payload, uint16_t sequence) {
  const size_t count = (payload.size() + kDongleRoom - 1) / kDongleRoom;
  std::lock_guard<std::mutex> hold(mState->lock);
  size_t index = 0;
  do {
    const size_t from = index * kDongleRoom;
    const size_t to = std::min(payload.size(), from + kDongleRoom);
    Bytes chunk(payload.begin() + static_cast<long>(from), payload.begin() + static_cast<long>(to));
    mState->input.push_back(MakeDongleReport(type, sequence, static_cast<uint16_t>(count),
                                             static_cast<uint16_t>(index), chunk));
    ++index;
  } while (index < count);
  mState->changed.notify_all();
}

void FakeDongle::SendReport(const Bytes& report) {
  std::lock_guard<std::mutex> hold(mState->lock);
  mState->input.push_back(report);
  mState->changed.notify_all();
}

std::vector<DongleReport> FakeDongle::Reports() const {
  std::lock_guard<std::mutex> hold(mState->lock);
  return mState->reports;
}

std::vector<DonglePacket> FakeDongle::Packets() const {
  const std::vector<DongleReport> reports = Reports();
  std::vector<DonglePacket> done;
  std::map<uint16_t, DonglePacket> open;  // by sequence number
  std::map<uint16_t, size_t> lastSeen;
  for (size_t i = 0; i < reports.size(); ++i) {
    const DongleReport& r = reports[i];
    if (!r.magicOk) continue;
    if (r.index == 0) {
      DonglePacket p;
      p.type = r.type;
      p.sequence = r.sequence;
      p.count = r.count;
      p.firstReport = i;
      open[r.sequence] = p;
    } else {
      auto it = open.find(r.sequence);
      if (it == open.end() || it->second.fragmentLengths.size() != r.index) continue;
      if (lastSeen[r.sequence] + 1 != i) it->second.contiguous = false;
    }
    DonglePacket& p = open[r.sequence];
    p.fragmentLengths.push_back(r.length);
    p.payload.insert(p.payload.end(), r.payload.begin(), r.payload.end());
    lastSeen[r.sequence] = i;
    // An empty packet is one report announcing no fragments.
    if (p.fragmentLengths.size() >= std::max<size_t>(1, p.count)) {
      done.push_back(p);
      open.erase(r.sequence);
    }
  }
  return done;
}

std::vector<DonglePacket> FakeDongle::PacketsOfType(uint8_t type) const {
  std::vector<DonglePacket> out;
  for (const DonglePacket& p : Packets()) {
    if (p.type == type) out.push_back(p);
  }
  return out;
}

bool FakeDongle::WaitForPackets(uint8_t type, size_t count, int timeoutMs) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (PacketsOfType(type).size() >= count) return true;
    std::unique_lock<std::mutex> hold(mState->lock);
    mState->changed.wait_for(hold, std::chrono::milliseconds(20));
  }
  return PacketsOfType(type).size() >= count;
}

void FakeDongle::ClearReports() {
  std::lock_guard<std::mutex> hold(mState->lock);
  mState->reports.clear();
}

int FakeDongle::InitCalls() const {
  std::lock_guard<std::mutex> hold(mState->lock);
  return mState->initCalls;
}

int FakeDongle::EnumerateCalls() const {
  std::lock_guard<std::mutex> hold(mState->lock);
  return mState->enumerateCalls;
}

int FakeDongle::PathPresentCalls() const {
  std::lock_guard<std::mutex> hold(mState->lock);
  return mState->pathPresentCalls;
}

int FakeDongle::OpenCalls() const {
  std::lock_guard<std::mutex> hold(mState->lock);
  return mState->openCalls;
}

int FakeDongle::OpenHandles() const {
  std::lock_guard<std::mutex> hold(mState->lock);
  return mState->openHandles;
}

int FakeDongle::ReadersNow() const {
  std::lock_guard<std::mutex> hold(mState->lock);
  return mState->readersNow;
}

int FakeDongle::MaxConcurrentReaders() const {
  std::lock_guard<std::mutex> hold(mState->lock);
  return mState->maxReaders;
}

void FakeDongle::ResetMaxConcurrentReaders() {
  std::lock_guard<std::mutex> hold(mState->lock);
  mState->maxReaders = mState->readersNow;
}

bool FakeDongle::WaitOpenHandlesAtMost(int count, int timeoutMs) const {
  std::unique_lock<std::mutex> hold(mState->lock);
  return mState->changed.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                  [&] { return mState->openHandles <= count; });
}

}  // namespace fake
