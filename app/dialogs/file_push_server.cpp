#include "app/dialogs/file_push_server.h"

#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "base/log.h"
#include "engine/media/record_manager.h"
#include "engine/net/socket_wait.h"

namespace {

// A pushed file opened for reading that others may still replace or delete.
class Win32PushFile : public FilePushFile {
 public:
  explicit Win32PushFile(HANDLE handle) : mHandle(handle) {}
  ~Win32PushFile() override { CloseHandle(mHandle); }
  Win32PushFile(const Win32PushFile&) = delete;
  Win32PushFile& operator=(const Win32PushFile&) = delete;

  static std::unique_ptr<FilePushFile> Open(const std::wstring& path) {
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32PushFile>(handle);
  }

  bool Size(uint64_t* size) override {
    LARGE_INTEGER value{};
    if (!GetFileSizeEx(mHandle, &value)) return false;
    *size = static_cast<uint64_t>(value.QuadPart);
    return true;
  }
  bool ReadAt(uint64_t offset, uint8_t* buffer, uint32_t length) override {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(mHandle, position, nullptr, FILE_BEGIN)) return false;
    for (uint32_t done = 0; done < length;) {
      DWORD got = 0;
      if (!ReadFile(mHandle, buffer + done, length - done, &got, nullptr) || got == 0) return false;
      done += got;
    }
    return true;
  }

 private:
  HANDLE mHandle;
};

// A connection's non-blocking socket; every wait also ends at the stop.
class SocketPushTransport : public FilePushTransport {
 public:
  SocketPushTransport(SOCKET s, const std::atomic<bool>& stopping)
      : mSocket(s), mStopping([&stopping] { return stopping.load(); }) {}

  int Receive(char* buffer, int size, Clock::time_point deadline) override {
    for (;;) {
      if (WaitForSocket(mSocket, false, deadline, mStopping) != SocketWait::kReady) return -1;
      const int n = recv(mSocket, buffer, size, 0);
      if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) continue;
      return n < 0 ? -1 : n;
    }
  }

  bool Send(const uint8_t* data, size_t length, Clock::duration progressWait) override {
    return SendAllBefore(mSocket, data, length, Clock::time_point::max(), mStopping, kPushSliceSize,
                         progressWait) == SocketWait::kReady;
  }

  // Ends the sending side and reads (a bounded amount, briefly) what the
  // peer still sends: closing with unread bytes would reset the connection
  // and could lose the answer before the peer read it.
  void Finish() override {
    shutdown(mSocket, SD_SEND);
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    char buffer[4096];
    for (size_t drained = 0; drained < 64 * 1024;) {
      const int n = Receive(buffer, sizeof(buffer), deadline);
      if (n <= 0) return;
      drained += static_cast<size_t>(n);
    }
  }

 private:
  const SOCKET mSocket;
  const std::function<bool()> mStopping;
};

}  // namespace

class FilePushServer::Impl : public std::enable_shared_from_this<Impl> {
 public:
  // Connections served at once; more are closed as they come. Peers other
  // than the receiver get at most half, so that however many a stranger
  // holds open, the receiver's fetches find room.
  static constexpr size_t kMaxConnections = 16;
  static constexpr size_t kMaxStrangerConnections = kMaxConnections / 2;
  // The pause after a failed accept, which the stop cuts short.
  static constexpr int kAcceptRetryMs = 100;

  Impl(FileIdTable* table, std::function<uint32_t()> receiver, std::function<bool()> encrypted,
       uint32_t chunkSize) {
    mShared.table = table;
    mShared.receiver = std::move(receiver);
    mShared.encrypted = std::move(encrypted);
    mShared.openFile = &Win32PushFile::Open;
    mShared.chunkSize = chunkSize;
  }
  ~Impl() { CloseListener(); }

  // Listens on host:port (0: a free port); the port, or 0 when that failed.
  int Bind(const std::string& host, int port) {
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) != 1) return 0;
    std::lock_guard<std::mutex> lock(mListenLock);
    mListen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (mListen == INVALID_SOCKET) return 0;
    // No other socket may take the port over while it is ours.
    BOOL exclusive = TRUE;
    setsockopt(mListen, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
               sizeof(exclusive));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = address;
    local.sin_port = htons(static_cast<u_short>(port));
    int length = sizeof(local);
    u_long nonBlocking = 1;
    if (bind(mListen, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 || listen(mListen, SOMAXCONN) != 0 ||
        getsockname(mListen, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        ioctlsocket(mListen, FIONBIO, &nonBlocking) != 0) {
      return 0;
    }
    return ntohs(local.sin_port);
  }

  // The server thread's body: the accept loop, then the wait for the run's
  // connections.
  void Run() {
    const auto self = shared_from_this();
    bool acceptFailing = false;  // logged once per run of failures
    for (;;) {
      sockaddr_in peer{};
      int error = 0;
      const SOCKET s = AcceptNext(&peer, &error);
      if (mShared.stopping) {
        if (s != INVALID_SOCKET) closesocket(s);
        break;
      }
      if (s == INVALID_SOCKET) {
        // A connection that went away before it was taken concerns only
        // itself; anything else (out of sockets or buffers) fails again at
        // once while the peer's connection waits, so pause before retrying.
        if (error != 0 && error != WSAEWOULDBLOCK && error != WSAECONNRESET) {
          if (!acceptFailing) LogPrintf("file server: accept failed (%d), retrying\n", error);
          acceptFailing = true;
          std::unique_lock<std::mutex> lock(mStopLock);
          mStopWake.wait_for(lock, std::chrono::milliseconds(kAcceptRetryMs),
                             [this] { return mShared.stopping.load(); });
        }
        continue;
      }
      acceptFailing = false;
      const uint32_t from = peer.sin_addr.s_addr;
      bool stranger = true;
      {
        WorkGatePass pass(mShared.gate);  // the receiver is the program's state
        if (pass.Admitted()) stranger = !mShared.receiver || from != mShared.receiver();
      }
      if (!Admit(s, stranger)) {
        closesocket(s);
        continue;
      }
      std::thread([self, s, from, stranger] { self->Serve(s, from, stranger); }).detach();
    }
    CloseListener();
    std::unique_lock<std::mutex> lock(mConnectionLock);
    mConnectionsChanged.wait(lock, [this] { return mConnections.empty(); });
    lock.unlock();
    std::lock_guard<std::mutex> endLock(mEndLock);
    mEnded = true;
    mEndChanged.notify_all();
  }
  bool IsListening() const { return mListening; }
  // Closes the listening socket, ends the accept loop (which may not have
  // begun yet), lets no request start new work, and waits up to |waitMs| in
  // all for the work begun and then for the run to end; true when it has.
  // Every wait of a connection asks for the stop at least every
  // kCancelCheckMs, so a run without work in hand ends about that soon.
  bool StopAndWait(int waitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    {
      std::lock_guard<std::mutex> lock(mStopLock);  // no wake-up lost to the accept pause
      mShared.stopping = true;
    }
    mStopWake.notify_all();
    // The accept loop looks at the stop between waits of kCancelCheckMs,
    // so the port is free soon, whatever the connections still do.
    CloseListener();
    if (!mShared.gate.Close(deadline)) return false;
    std::unique_lock<std::mutex> lock(mEndLock);
    return mEndChanged.wait_until(lock, deadline, [this] { return mEnded; });
  }

 private:
  using Clock = std::chrono::steady_clock;

  // The next connection, or INVALID_SOCKET after a wait of at most a
  // second (|*error| the accept's failure, 0 when nothing came). The
  // listening socket is used only under its lock, so Stop can close it.
  SOCKET AcceptNext(sockaddr_in* peer, int* error) {
    std::lock_guard<std::mutex> lock(mListenLock);
    if (mListen == INVALID_SOCKET) return INVALID_SOCKET;
    const auto stopping = [this] { return mShared.stopping.load(); };
    const SocketWait wait = WaitForSocket(mListen, false, Clock::now() + std::chrono::seconds(1), stopping);
    if (wait == SocketWait::kFailed) {
      *error = WSAGetLastError();
      return INVALID_SOCKET;
    }
    if (wait != SocketWait::kReady) return INVALID_SOCKET;
    int length = sizeof(*peer);
    const SOCKET s = accept(mListen, reinterpret_cast<sockaddr*>(peer), &length);
    if (s == INVALID_SOCKET) *error = WSAGetLastError();
    return s;
  }

  void CloseListener() {
    std::lock_guard<std::mutex> lock(mListenLock);
    if (mListen != INVALID_SOCKET) closesocket(mListen);
    mListen = INVALID_SOCKET;
    mListening = false;
  }

  bool Admit(SOCKET s, bool stranger) {
    std::lock_guard<std::mutex> lock(mConnectionLock);
    if (mConnections.size() >= kMaxConnections) return false;
    if (stranger && mStrangers >= kMaxStrangerConnections) return false;
    mConnections.push_back(s);
    if (stranger) ++mStrangers;
    return true;
  }

  void Serve(SOCKET s, uint32_t peer, bool stranger) {
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) == 0) {
      SocketPushTransport transport(s, mShared.stopping);
      ServeFilePushConnection(transport, peer, mShared);
    }
    {
      std::lock_guard<std::mutex> lock(mConnectionLock);
      mConnections.erase(std::find(mConnections.begin(), mConnections.end(), s));
      if (stranger) --mStrangers;
      closesocket(s);
    }
    mConnectionsChanged.notify_all();
  }

  FilePushRun mShared;
  std::mutex mListenLock;
  SOCKET mListen = INVALID_SOCKET;  // guarded by mListenLock
  std::mutex mStopLock;  // with mStopWake: ends the accept pause at the stop
  std::condition_variable mStopWake;
  std::atomic<bool> mListening{true};
  std::mutex mConnectionLock;
  std::condition_variable mConnectionsChanged;
  std::vector<SOCKET> mConnections;  // guarded by mConnectionLock; closed by their threads
  size_t mStrangers = 0;             // of them from other peers than the receiver; the same lock
  std::mutex mEndLock;
  std::condition_variable mEndChanged;
  bool mEnded = false;  // guarded by mEndLock
};

FilePushServer::FilePushServer(FileIdTable* table, std::function<uint32_t()> receiver,
                               std::function<bool()> encrypted, uint32_t chunkSize)
    : mTable(table),
      mReceiver(std::move(receiver)),
      mEncrypted(std::move(encrypted)),
      mChunkSize(chunkSize > kPushIvSize ? chunkSize : kPushChunkSize) {}

FilePushServer::~FilePushServer() { Finish(kExitWaitMs); }

bool FilePushServer::IsListening() const { return mRun && mRun->IsListening(); }

bool FilePushServer::Start(const std::string& host, int port) {
  if (mRun) return false;
  // At most one stopped run may still be ending its connections.
  if (mEnding && !mEnding->StopAndWait(kStopWaitMs)) {
    LogPrintf("file server: not started, the last run is still ending\n");
    return false;
  }
  mEnding.reset();
  // Each run has a server of its own: one from an earlier run may still be
  // ending its connections.
  auto run = std::make_shared<Impl>(mTable, mReceiver, mEncrypted, mChunkSize);
  const int bound = run->Bind(host, port);
  if (bound == 0) {
    LogPrintf("file server: bind to %s:%d failed\n", host.c_str(), port);
    return false;
  }
  mPort = bound;
  mRun = run;
  // The thread keeps its run alive, so a Stop that does not wait for the
  // last connection leaves nothing behind that the run still uses.
  std::thread([run] { run->Run(); }).detach();
  return true;
}

void FilePushServer::Stop() {
  if (!mRun) return;
  // Transfers in flight end at their next slice, idle connections at their
  // next look at the stop; one that takes longer ends on the run's thread.
  if (!mRun->StopAndWait(kStopWaitMs)) {
    LogPrintf("file server: stopped, its last connections end in the background\n");
    mEnding = mRun;
  }
  mRun.reset();
  mPort = 0;
}

bool FilePushServer::Finish(int waitMs) {
  Stop();
  if (mEnding && !mEnding->StopAndWait(waitMs)) return false;
  mEnding.reset();
  return true;
}

void EndFilePushServerForExit(FilePushServer& server, int waitMs, unsigned exitCode) {
  if (server.Finish(waitMs)) return;
  // The log flushes every line, so this one is on disk before the end.
  LogPrintf("file server: a transfer outlived the exit's wait of %d ms; the process ends without its clean-up\n",
            waitMs);
  ::TerminateProcess(::GetCurrentProcess(), exitCode);
}

uint32_t FilePushReceiverAddress() {
  // In dongle mode the receiver fetches over the network from the address
  // the dongle reported.
  const sockaddr_in receiver = recordManager.mConnectMode.load() == 0 ? recordManager.tvClient.ConnectedAddr()
                                                                        : recordManager.tvClient.TargetAddr();
  return receiver.sin_addr.s_addr;
}

bool FilePushEncrypted() { return recordManager.tvClient.SwitchState() != 0; }

FilePushServer& GetFilePushServer() {
  static FilePushServer server(&fileIdToFileName, &FilePushReceiverAddress, &FilePushEncrypted);
  return server;
}
