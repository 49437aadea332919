#include "engine/net/hid_client.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <thread>

#include "base/log.h"
#include "engine/net/hid_packet_type.h"
#include "engine/net/hid_payloads.h"
#include "engine/net/hid_reassembly.h"
#include "engine/net/hid_report.h"
#include "engine/net/tv_window_messages.h"

std::atomic<uint8_t> g_hidErrorFlags{0};
HIDClient hidClient;

namespace {

constexpr DWORD kErrorIoPending = 997;  // ERROR_IO_PENDING
// Failed writes in a row (all still pending) after which the link counts as broken.
constexpr int kMaxPendingFailures = 4;
constexpr uint32_t kAutoOpenPeriodMs = 1000;

std::atomic<uint16_t> g_nextSequence{0};

std::mutex& PathLock() {
  static std::mutex lock;
  return lock;
}

std::string& PathText() {
  static std::string path;
  return path;
}

}  // namespace

std::string HidDevicePath() {
  std::lock_guard<std::mutex> hold(PathLock());
  return PathText();
}

void SetHidDevicePath(const std::string& path) {
  std::lock_guard<std::mutex> hold(PathLock());
  PathText() = path;
}

int CheckDeviceFound(char* path, size_t size) {
  HidTransport& transport = CurrentHidTransport();
  if (!transport.Init()) return 0;
  const std::string remembered = HidDevicePath();
  if (!remembered.empty() && transport.PathPresent(remembered)) return 1;

  SetHidDevicePath(std::string());
  std::string found;
  for (const HidDeviceEntry& entry : transport.Enumerate()) {
    if (entry.vendorId != kHidVendorId || entry.productId != kHidProductId) continue;
    std::unique_ptr<HidDevice> device = transport.Open(entry.path);
    // Another interface of the same product is not the dongle.
    if (device && device->OutputReportLength() == kHidReportLength) {
      found = entry.path;
      break;
    }
  }
  SetHidDevicePath(found);
  if (path && size > 0) {
    if (found.size() < size) {
      std::memcpy(path, found.c_str(), found.size() + 1);
    } else {
      path[0] = 0;  // a cut path would name another device
    }
  }
  return found.empty() ? 0 : 1;
}

void HIDWriteLock::Acquire() {
  EnterCriticalSection(&mSection);
  if (mDepth++ == 0) mOwner = GetCurrentThreadId();
}

void HIDWriteLock::Release() {
  if (--mDepth == 0) mOwner = 0;
  LeaveCriticalSection(&mSection);
}

// One open link: the device and what its two threads share. The threads hold
// it too, so the device stays open until the last of them has left.
struct HIDClient::Link {
  std::unique_ptr<HidDevice> device;
  int outLength = 0;
  int inLength = 0;
  int fragmentSize = 0;
  std::vector<uint8_t> outBuffer;  // under the write lock
  std::atomic<bool> running{true};
  std::atomic<uint32_t> lastInputTick{0};
  std::atomic<uint32_t> lastWriteTick{0};
  std::thread reader;
  std::thread keepAlive;

  std::mutex stopLock;
  std::condition_variable stopWake;
  bool stopped = false;
  bool readerDone = false;     // under stopLock
  bool keepAliveDone = false;  // under stopLock

  void Stop() {
    running = false;
    std::lock_guard<std::mutex> hold(stopLock);
    stopped = true;
    stopWake.notify_all();
  }
  // True when the link was stopped (at once or within ms).
  bool WaitStop(uint32_t ms) {
    std::unique_lock<std::mutex> hold(stopLock);
    return stopWake.wait_for(hold, std::chrono::milliseconds(ms), [this] { return stopped; });
  }
  // Called by each thread as it leaves its loop.
  void MarkDone(bool Link::*flag) {
    std::lock_guard<std::mutex> hold(stopLock);
    this->*flag = true;
    stopWake.notify_all();
  }
  bool WaitDone(bool Link::*flag, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> hold(stopLock);
    return stopWake.wait_until(hold, deadline, [this, flag] { return this->*flag; });
  }
};

HIDClient::HIDClient() = default;

HIDClient::~HIDClient() {
  Close();
  // Threads left to end by themselves still use this object.
  for (int i = 0; i < 5000 && mThreads.load() > 0; ++i) Sleep(1);
}

uint32_t HIDClient::Now() const {
  return mTimings.tick ? mTimings.tick() : GetTickCount();
}

void HIDClient::SetNextSequence(uint16_t sequence) { g_nextSequence = sequence; }

bool HIDClient::Open() {
  HIDWriteLockGuard hold(mWriteLock);
  if (mLink) return true;
  std::string path = HidDevicePath();
  if (path.empty()) {
    char found[260] = {};
    CheckDeviceFound(found, sizeof(found));
    path = found;
    if (path.empty()) return false;
  }
  LogPrintf("Open HID Path=%s\n", path.c_str());
  std::unique_ptr<HidDevice> device = CurrentHidTransport().Open(path);
  if (!device) return false;
  const int outLength = device->OutputReportLength();
  const int inLength = device->InputReportLength();
  if (outLength <= kHidHeaderLength || inLength <= kHidHeaderLength) {
    LogPrintf("HID report lengths %d/%d leave no room for a fragment\n", outLength, inLength);
    return false;
  }
  auto link = std::make_shared<Link>();
  link->device = std::move(device);
  link->outLength = outLength;
  link->inLength = inLength;
  link->fragmentSize = outLength - kHidHeaderLength;
  link->outBuffer.assign(static_cast<size_t>(outLength), 0);
  link->lastInputTick = link->lastWriteTick = Now();
  mFailedWrites = 0;
  mLink = link;
  mOpen = true;
  mThreads += 2;
  link->reader = std::thread(&HIDClient::ReadLoop, this, link);
  link->keepAlive = std::thread(&HIDClient::KeepAliveLoop, this, link);
  return true;
}

void HIDClient::Close() {
  std::shared_ptr<Link> link;
  {
    HIDWriteLockGuard hold(mWriteLock);
    link = std::move(mLink);
    mLink.reset();
    mOpen = false;
    if (!link) return;
    link->Stop();
  }
  // A reader that closes its own link (from a handler), or a caller holding
  // the write lock the keep-alive may be waiting for, cannot wait for them.
  // Nor is a reader held in a handler waited for beyond the bound: the
  // threads keep the link alive and leave by themselves.
  const bool cannotWait = mWriteLock.HeldByCurrentThread();
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(mTimings.closeWaitMs);
  const std::pair<std::thread*, bool Link::*> threads[] = {
      {&link->reader, &Link::readerDone}, {&link->keepAlive, &Link::keepAliveDone}};
  for (const auto& [thread, done] : threads) {
    if (!thread->joinable()) continue;
    if (cannotWait || thread->get_id() == std::this_thread::get_id() ||
        !link->WaitDone(done, deadline)) {
      thread->detach();
    } else {
      thread->join();
    }
  }
}

void HIDClient::AddHandler(uint32_t type, HIDHandler handler, void* userData) {
  std::lock_guard<std::mutex> hold(mHandlerLock);
  for (const HandlerRecord& record : mHandlers) {
    if (record.type == type) return;
  }
  mHandlers.push_back({type, handler, userData});
}

int32_t HIDClient::SendPacket(uint32_t type, const void* data, int32_t length) {
  if (!IsOpen()) {
    LogPrintfW(L"Write Fail. Device Not Open!\n");
    return -1;
  }
  HIDWriteLockGuard hold(mWriteLock);
  return SendLocked(mLink.get(), type, data, length);
}

int32_t HIDClient::SendOn(const std::shared_ptr<Link>& link, uint32_t type, const void* data,
                          int32_t length) {
  HIDWriteLockGuard hold(mWriteLock);
  if (mLink != link) return -1;
  return SendLocked(link.get(), type, data, length);
}

int32_t HIDClient::SendLocked(Link* link, uint32_t type, const void* data, int32_t length) {
  if (!link) {
    LogPrintfW(L"Write Fail. Device Not Open!\n");
    return -1;
  }
  if (type > 0xFF) {
    LogPrintf("HID packet type %u does not fit a report\n", type);
    return -1;
  }
  // Without a payload pointer nothing is carried, whatever the length says.
  size_t remaining = data && length > 0 ? static_cast<size_t>(length) : 0;
  const size_t fragmentSize = static_cast<size_t>(link->fragmentSize);
  const uint32_t count = FragmentCount(remaining, fragmentSize);
  if (count > 0xFFFF) {
    LogPrintf("HID packet of %u bytes needs more than 65535 reports\n", static_cast<unsigned>(remaining));
    return -1;
  }
  link->lastWriteTick = Now();
  HIDReportHeader header;
  header.reportId = kHidReportId;
  header.type = static_cast<uint8_t>(type);
  header.sequence = g_nextSequence.fetch_add(1);
  header.count = static_cast<uint16_t>(count);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint8_t* report = link->outBuffer.data();
  int32_t written = 0;
  do {
    const size_t chunk = std::min(remaining, fragmentSize);
    header.length = static_cast<uint16_t>(chunk);
    WriteReportHeader(report, header);
    if (chunk) std::memcpy(report + kHidHeaderLength, bytes, chunk);
    // The rest of the report carries no meaning; zeros rather than the
    // previous packet's bytes.
    std::memset(report + kHidHeaderLength + chunk, 0, fragmentSize - chunk);
    uint32_t error = 0;
    const int n = link->device->Write(report, static_cast<size_t>(link->outLength), &error);
    if (n < 0) {
      LogPrintfW(L"Write Fail. Write ret=%d, GetLastError()=%d\n", n, static_cast<int>(error));
      if (error == kErrorIoPending) {
        LogPrintfW(L"GetLastError() == ERROR_IO_PENDING,hid_error_count++\n");
        if (++mFailedWrites > kMaxPendingFailures) {
          g_hidErrorFlags |= kHidErrorWritesFail;
          PostError();
        }
      }
      return written;  // the rest of the packet is not sent
    }
    if (mFailedWrites != 0) {
      g_hidErrorFlags &= static_cast<uint8_t>(~kHidErrorWritesFail);
      mFailedWrites = 0;
    }
    written += n;
    if (chunk) bytes += chunk;
    remaining -= chunk;
    ++header.index;
  } while (remaining > 0);
  return written;
}

int32_t HIDClient::SendTVMessage(uint32_t type, const void* data, int32_t length) {
  if (!IsOpen()) return -1;
  HIDBytes wrapped;
  if (!WrapTVMessage(type, data, length, &wrapped)) return -1;
  return SendPacket(HID_TV_COMMAND, wrapped.data(), static_cast<int32_t>(wrapped.size()));
}

int32_t HIDClient::SendSystemInfo() {
  if (!IsOpen()) return -1;
  HIDSystemInfo info;
  const uint32_t version = mHooks.fileVersionNumber ? mHooks.fileVersionNumber() : 0;
  if (!CollectSystemInfo(&info, version)) return -1;
  const HIDBytes record = BuildSystemInfoRecord(info);
  return SendPacket(HID_SYSTEM_INFO, record.data(), static_cast<int32_t>(record.size()));
}

void HIDClient::StartProjection(uint8_t flag, int32_t width, int32_t height) {
  const int captureMode = mHooks.captureMode ? mHooks.captureMode() : 0;
  const int connectMode = mHooks.connectMode ? mHooks.connectMode() : 0;
  if (connectMode == 2 && mHooks.onDpProjectionStart) mHooks.onDpProjectionStart();
  const HIDBytes record = BuildProjectionStart(flag, width, height, captureMode, connectMode);
  const int32_t sent = SendPacket(HID_PROJECTION, record.data(), static_cast<int32_t>(record.size()));
  LogPrintf("StartProjection captureMode:%d, connectMode:%d, ret:%d\n", captureMode, connectMode,
            static_cast<int>(sent));
}

int32_t HIDClient::StopProjection(uint8_t flag) {
  const int connectMode = mHooks.connectMode ? mHooks.connectMode() : 0;
  if (connectMode == 2 && mHooks.onDpProjectionStop) mHooks.onDpProjectionStop();
  const HIDBytes record = BuildProjectionStop(flag);
  return SendPacket(HID_PROJECTION, record.data(), static_cast<int32_t>(record.size()));
}

void HIDClient::ReadLoop(std::shared_ptr<Link> link) {
  HIDReassembly message;
  const HIDReassembly::Deliver deliver = [this](uint32_t type, const uint8_t* payload,
                                                uint32_t length) { Deliver(type, payload, length); };
  std::vector<uint8_t> in(static_cast<size_t>(link->inLength));
  const int room = link->inLength - kHidHeaderLength;
  while (link->running.load()) {
    const int n = link->device->Read(in.data(), in.size(), mTimings.readTimeoutMs);
    if (!link->running.load()) break;  // closed meanwhile: the report is not ours
    if (n == 0) continue;
    if (n < 0) {
      LogPrintf("HID read failed, reader ends\n");
      break;
    }
    link->lastInputTick = Now();
    if (static_cast<size_t>(n) > in.size()) {
      LogPrintf("HID read of %d bytes into %d, dropped\n", n, link->inLength);
      message.Reset();
      continue;
    }
    message.Take(in.data(), static_cast<size_t>(n), room, deliver);
  }
  link->running = false;
  link->MarkDone(&Link::readerDone);
  link.reset();  // the device closes here when Close has let go already
  --mThreads;
}

void HIDClient::Deliver(uint32_t type, const uint8_t* payload, uint32_t length) {
  HandlerRecord found{};
  {
    std::lock_guard<std::mutex> hold(mHandlerLock);
    for (const HandlerRecord& record : mHandlers) {
      if (record.type == type) {
        found = record;
        break;
      }
    }
  }
  if (found.handler) found.handler(found.userData, this, type, payload, length);
}

void HIDClient::KeepAliveLoop(std::shared_ptr<Link> link) {
  uint32_t counter = 1;
  bool missing = false;      // the dongle was gone at the last pass
  uint32_t autoOpenTick = 0;
  while (!link->WaitStop(0)) {
    const uint32_t now = Now();
    if (now - link->lastWriteTick.load() > mTimings.keepAliveIdleMs) {
      const HIDBytes keepAlive = BuildKeepAlive(++counter);
      SendOn(link, HID_KEEPALIVE, keepAlive.data(), static_cast<int32_t>(keepAlive.size()));
    }
    const bool present = CheckDeviceFound(nullptr, 0) != 0;
    if (link->WaitStop(0)) break;
    if (!present) {
      // One auto-open per second of absence: each starts a thread of its own.
      if ((!missing || now - autoOpenTick >= kAutoOpenPeriodMs) && mHooks.startAutoOpen) {
        autoOpenTick = now;
        mHooks.startAutoOpen();
      }
      missing = true;
    } else {
      missing = false;
      // Signed difference: right across the counter's wrap, and an input
      // taken after `now` was read counts as no silence.
      const int32_t silent = static_cast<int32_t>(now - link->lastInputTick.load());
      if (silent > static_cast<int32_t>(mTimings.silenceMs)) {
        g_hidErrorFlags |= kHidErrorSilent;
        PostError();
      } else if (g_hidErrorFlags.load() & kHidErrorSilent) {
        g_hidErrorFlags &= static_cast<uint8_t>(~kHidErrorSilent);
      }
    }
    if (link->WaitStop(mTimings.passMs)) break;
  }
  link->MarkDone(&Link::keepAliveDone);
  link.reset();
  --mThreads;
}

void HIDClient::PostError() {
  if (HWND wnd = mMainHwnd.load()) PostMessageW(wnd, WM_HID_ERROR, 0, 0);
}
