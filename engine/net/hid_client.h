// The PC end of the USB dongle link: finds and opens the dongle, cuts every
// outgoing packet into reports behind a 32-byte header, puts the dongle's
// fragments back together and hands each packet to the handler registered
// for its type, keeps the link alive and watches it for silence.
//
// Threads: one reader and one keep-alive thread serve an open link. Handlers
// run on the reader thread and may send, or close and reopen the link (the
// old threads then end by themselves). SendPacket and its builders may be
// called from any thread; the write lock keeps the reports of one packet
// together.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/net/hid_transport.h"

class HIDClient;

// Called on the reader thread with one whole packet; the payload is valid
// only during the call. The result is ignored.
using HIDHandler = int (*)(void* userData, HIDClient* client, uint32_t type,
                           const uint8_t* payload, uint32_t length);

// g_hidErrorFlags bits; any set bit means the dongle counts as not connected.
constexpr uint8_t kHidErrorWritesFail = 0x01;
constexpr uint8_t kHidErrorSilent = 0x02;
extern std::atomic<uint8_t> g_hidErrorFlags;

// The remembered device path of the dongle (empty when none is known). It
// outlives a Close, so a later Open needs no enumeration.
std::string HidDevicePath();
void SetHidDevicePath(const std::string& path);

// 1 when the dongle is present (vendor 0x022B, product 0x3001, 4096-byte
// output reports), else 0. A remembered path that still opens answers at
// once without enumerating and leaves the out buffer alone; otherwise the
// path found (or an empty text) is copied to it when one is given.
int CheckDeviceFound(char* path, size_t size);

// The dongle link's write lock: recursive, held for a whole packet, for
// opening and for the teardown in Close. Callers outside the link take it
// around a close-and-reopen.
class HIDWriteLock {
 public:
  HIDWriteLock() { InitializeCriticalSection(&mSection); }
  ~HIDWriteLock() { DeleteCriticalSection(&mSection); }
  HIDWriteLock(const HIDWriteLock&) = delete;
  HIDWriteLock& operator=(const HIDWriteLock&) = delete;
  void Acquire();
  void Release();
  bool HeldByCurrentThread() const { return mOwner.load() == GetCurrentThreadId(); }

 private:
  CRITICAL_SECTION mSection;
  std::atomic<DWORD> mOwner{0};
  int mDepth = 0;  // changed only by the owner
};

class HIDWriteLockGuard {
 public:
  explicit HIDWriteLockGuard(HIDWriteLock& lock) : mLock(lock) { mLock.Acquire(); }
  ~HIDWriteLockGuard() { mLock.Release(); }
  HIDWriteLockGuard(const HIDWriteLockGuard&) = delete;
  HIDWriteLockGuard& operator=(const HIDWriteLockGuard&) = delete;

 private:
  HIDWriteLock& mLock;
};

// What the link needs from the casting session and the shell. Set before
// Open; each may be empty.
struct HIDClientHooks {
  // The dongle vanished while the link is open (the session's auto-open).
  std::function<void()> startAutoOpen;
  std::function<int()> connectMode;  // 0 network, 1 dongle, 2 dongle with DP screen
  std::function<int()> captureMode;  // 0 desktop, 1 extended screen, 2 one window
  // DP mode: casting starts or stops with the projection record.
  std::function<void()> onDpProjectionStart;
  std::function<void()> onDpProjectionStop;
  // The program's version packed major<<24 | minor<<16 | build<<8 | revision.
  std::function<uint32_t()> fileVersionNumber;
};

// Intervals of the link; tests shorten them and bring their own clock.
struct HIDClientTimings {
  uint32_t keepAliveIdleMs = 1000;  // a keep-alive goes out after this long without writes
  uint32_t passMs = 1000;           // keep-alive pass period
  uint32_t silenceMs = 10000;       // no input for longer than this sets kHidErrorSilent
  int readTimeoutMs = 1000;
  uint32_t closeWaitMs = 2000;      // Close waits at most this long for the link's threads
  std::function<uint32_t()> tick;   // milliseconds; GetTickCount when empty
};

class HIDClient {
 public:
  HIDClient();
  virtual ~HIDClient();
  HIDClient(const HIDClient&) = delete;
  HIDClient& operator=(const HIDClient&) = delete;

  // True when the link is open (already or now).
  bool Open();
  // Ends the link. The reader and keep-alive threads are joined, at most
  // closeWaitMs in all, except when Close runs on one of them or under a
  // write lock its caller holds; a thread not joined (say a reader held in a
  // handler) ends by itself later, and the device closes with it.
  void Close();
  bool IsOpen() const { return mOpen.load(); }

  // The first registration of a type wins. Register before Open.
  void AddHandler(uint32_t type, HIDHandler handler, void* userData);

  // One packet of a dongle packet type (0-255). -1 when the link is closed
  // or the packet cannot be sent at all, else the bytes written: a failed
  // report ends the packet, and gives the bytes of the reports before it.
  int32_t SendPacket(uint32_t type, const void* data, int32_t length);
  // A receiver message wrapped as HID_TV_COMMAND; -1 when closed or for a
  // negative length.
  int32_t SendTVMessage(uint32_t type, const void* data, int32_t length);
  // HID_SYSTEM_INFO; -1 when closed or the system version is unreadable.
  int32_t SendSystemInfo();
  // HID_PROJECTION start with the encoder's size. In DP mode the session
  // is told first (even when the link is closed).
  void StartProjection(uint8_t flag, int32_t width, int32_t height);
  int32_t StopProjection(uint8_t flag);

  HIDWriteLock& WriteLock() { return mWriteLock; }
  // Both before Open: the link's threads read them without a lock.
  void SetHooks(const HIDClientHooks& hooks) { mHooks = hooks; }
  void SetTimings(const HIDClientTimings& timings) { mTimings = timings; }
  void SetMainHwnd(HWND hwnd) { mMainHwnd = hwnd; }
  // Position of the process-wide packet sequence counter.
  static void SetNextSequence(uint16_t sequence);

 private:
  struct Link;
  struct HandlerRecord {
    uint32_t type;
    HIDHandler handler;
    void* userData;
  };

  uint32_t Now() const;
  int32_t SendLocked(Link* link, uint32_t type, const void* data, int32_t length);
  // Sends only while `link` is still the open one (the keep-alive's packets).
  int32_t SendOn(const std::shared_ptr<Link>& link, uint32_t type, const void* data,
                 int32_t length);
  void ReadLoop(std::shared_ptr<Link> link);
  void Deliver(uint32_t type, const uint8_t* payload, uint32_t length);
  void KeepAliveLoop(std::shared_ptr<Link> link);
  void PostError();

  HIDWriteLock mWriteLock;
  std::shared_ptr<Link> mLink;  // under mWriteLock
  std::atomic<bool> mOpen{false};
  int mFailedWrites = 0;        // ERROR_IO_PENDING failures in a row, under mWriteLock
  std::mutex mHandlerLock;
  std::vector<HandlerRecord> mHandlers;
  HIDClientHooks mHooks;
  HIDClientTimings mTimings;
  std::atomic<HWND> mMainHwnd{nullptr};
  std::atomic<int> mThreads{0};  // reader and keep-alive threads not yet ended
};

// The one dongle link of the program.
extern HIDClient hidClient;
