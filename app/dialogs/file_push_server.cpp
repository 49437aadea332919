#include "app/dialogs/file_push_server.h"

#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "app/dialogs/file_push_reply.h"
#include "base/log.h"
#include "engine/media/record_manager.h"
#include "engine/net/http_request_reader.h"
#include "engine/net/payload_crypto.h"
#include "engine/net/socket_wait.h"

FileIdTable fileIdToFileName;

void FileIdTable::Clear() {
  std::lock_guard<std::mutex> lock(mLock);
  mPaths.clear();
}

bool FileIdTable::Add(const std::string& id, const std::wstring& path) {
  std::lock_guard<std::mutex> lock(mLock);
  return mPaths.emplace(id, path).second;
}

bool FileIdTable::Contains(const std::string& id) const {
  std::lock_guard<std::mutex> lock(mLock);
  return mPaths.count(id) != 0;
}

std::wstring FileIdTable::Find(const std::string& id) const {
  std::lock_guard<std::mutex> lock(mLock);
  auto it = mPaths.find(id);
  return it == mPaths.end() ? std::wstring() : it->second;
}

size_t FileIdTable::Size() const {
  std::lock_guard<std::mutex> lock(mLock);
  return mPaths.size();
}

std::map<std::string, std::wstring> FileIdTable::Snapshot() const {
  std::lock_guard<std::mutex> lock(mLock);
  return mPaths;
}

uint64_t ServedStreamLength(uint64_t fileSize, bool encrypted, uint32_t chunkSize) {
  if (!encrypted) return fileSize;
  const uint64_t plainPerChunk = chunkSize - FilePushServer::kIvSize;
  const uint64_t chunks = (fileSize + plainPerChunk - 1) / plainPerChunk;
  return fileSize + FilePushServer::kIvSize * chunks;
}

namespace {

// A file opened for reading that others may still replace or delete.
class ReadFileHandle {
 public:
  explicit ReadFileHandle(const std::wstring& path)
      : mHandle(CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~ReadFileHandle() {
    if (Valid()) CloseHandle(mHandle);
  }
  ReadFileHandle(const ReadFileHandle&) = delete;
  ReadFileHandle& operator=(const ReadFileHandle&) = delete;

  bool Valid() const { return mHandle != INVALID_HANDLE_VALUE; }
  bool Size(uint64_t* size) const {
    LARGE_INTEGER value{};
    if (!GetFileSizeEx(mHandle, &value)) return false;
    *size = static_cast<uint64_t>(value.QuadPart);
    return true;
  }
  // True only when exactly |length| bytes were read at |offset|; false as
  // well once |stop| is set, which is asked between slices of a read.
  bool ReadAt(uint64_t offset, uint8_t* buffer, uint32_t length, const std::atomic<bool>& stop) const {
    constexpr uint32_t kSlice = 4u << 20;
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(mHandle, position, nullptr, FILE_BEGIN)) return false;
    uint32_t done = 0;
    while (done < length) {
      if (stop) return false;
      DWORD got = 0;
      if (!ReadFile(mHandle, buffer + done, std::min(length - done, kSlice), &got, nullptr) || got == 0) {
        return false;
      }
      done += got;
    }
    return true;
  }

 private:
  HANDLE mHandle;
};

// Lets the handlers' work that reads the table, the files and the
// program's state in until the run stops. Close lets no more work in and
// waits, up to a deadline, for the work inside: one chunk read and
// encrypted may take longer than the UI thread may wait, and then finishes
// on its connection's thread after Stop.
class Gate {
 public:
  bool Enter() {
    std::lock_guard<std::mutex> lock(mLock);
    if (mClosed) return false;
    ++mInside;
    return true;
  }
  void Leave() {
    std::lock_guard<std::mutex> lock(mLock);
    if (--mInside == 0) mLeft.notify_all();
  }
  // True when no work is inside any more.
  bool Close(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mLock);
    mClosed = true;
    return mLeft.wait_until(lock, deadline, [this] { return mInside == 0; });
  }

 private:
  std::mutex mLock;
  std::condition_variable mLeft;
  bool mClosed = false;
  int mInside = 0;
};

class GatePass {
 public:
  explicit GatePass(Gate& gate) : mGate(gate), mAdmitted(gate.Enter()) {}
  ~GatePass() {
    if (mAdmitted) mGate.Leave();
  }
  GatePass(const GatePass&) = delete;
  GatePass& operator=(const GatePass&) = delete;
  bool Admitted() const { return mAdmitted; }

 private:
  Gate& mGate;
  const bool mAdmitted;
};

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};

}  // namespace

class FilePushServer::Impl : public std::enable_shared_from_this<Impl> {
 public:
  // Connections served at once; more are closed as they come. Peers other
  // than the receiver get at most half, so that however many a stranger
  // holds open, the receiver's fetches find room.
  static constexpr size_t kMaxConnections = 16;
  static constexpr size_t kMaxStrangerConnections = kMaxConnections / 2;
  // Requests on one kept connection, and how long it may stay idle or
  // take to send a head.
  static constexpr int kMaxRequestsPerConnection = 5;
  static constexpr int kReadMs = 5000;
  // The longest wait for a peer to take the next bytes of an answer.
  static constexpr int kWriteMs = 5000;
  // The pause after a failed accept, which the stop cuts short.
  static constexpr int kAcceptRetryMs = 100;

  Impl(FileIdTable* table, std::function<uint32_t()> receiver, std::function<bool()> encrypted,
       uint32_t chunkSize)
      : mTable(table), mReceiver(std::move(receiver)), mEncrypted(std::move(encrypted)), mChunkSize(chunkSize) {}
  ~Impl() {
    if (mListen != INVALID_SOCKET) closesocket(mListen);
  }

  // Listens on host:port (0: a free port); the port, or 0 when that failed.
  int Bind(const std::string& host, int port) {
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) != 1) return 0;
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
    const auto stopping = [this] { return mStopping.load(); };
    bool acceptFailing = false;  // logged once per run of failures
    while (!mStopping) {
      const SocketWait wait = WaitForSocket(mListen, false, Clock::now() + std::chrono::seconds(1), stopping);
      if (wait == SocketWait::kFailed) break;
      if (wait != SocketWait::kReady) continue;
      sockaddr_in peer{};
      int length = sizeof(peer);
      const SOCKET s = accept(mListen, reinterpret_cast<sockaddr*>(&peer), &length);
      if (s == INVALID_SOCKET) {
        // A connection that went away before it was taken concerns only
        // itself; anything else (out of sockets or buffers) fails again at
        // once while the peer's connection waits, so pause before retrying.
        const int error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK && error != WSAECONNRESET) {
          if (!acceptFailing) LogPrintf("file server: accept failed (%d), retrying\n", error);
          acceptFailing = true;
          std::unique_lock<std::mutex> lock(mStopLock);
          mStopWake.wait_for(lock, std::chrono::milliseconds(kAcceptRetryMs), [this] { return mStopping.load(); });
        }
        continue;
      }
      acceptFailing = false;
      const uint32_t from = peer.sin_addr.s_addr;
      bool stranger = true;
      {
        GatePass pass(mGate);  // the receiver is the program's state
        if (pass.Admitted()) stranger = !mReceiver || from != mReceiver();
      }
      if (!Admit(s, stranger)) {
        closesocket(s);
        continue;
      }
      std::thread([self, s, from, stranger] { self->Serve(s, from, stranger); }).detach();
    }
    mListening = false;
    std::unique_lock<std::mutex> lock(mConnectionLock);
    mConnectionsChanged.wait(lock, [this] { return mConnections.empty(); });
    lock.unlock();
    std::lock_guard<std::mutex> endLock(mEndLock);
    mEnded = true;
    mEndChanged.notify_all();
  }
  bool IsListening() const { return mListening; }
  // Ends the accept loop (which may not have begun yet), lets no request
  // start new work, and waits up to |waitMs| in all for the work begun and
  // then for the run to end; true when it has. Every wait of a connection
  // asks for the stop at least every kCancelCheckMs, so a run without work
  // in hand ends about that soon.
  bool StopAndWait(int waitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    {
      std::lock_guard<std::mutex> lock(mStopLock);  // no wake-up lost to the accept pause
      mStopping = true;
    }
    mStopWake.notify_all();
    if (!mGate.Close(deadline)) return false;
    std::unique_lock<std::mutex> lock(mEndLock);
    return mEndChanged.wait_until(lock, deadline, [this] { return mEnded; });
  }

 private:
  using Clock = std::chrono::steady_clock;

  bool Admit(SOCKET s, bool stranger) {
    std::lock_guard<std::mutex> lock(mConnectionLock);
    if (mConnections.size() >= kMaxConnections) return false;
    if (stranger && mStrangers >= kMaxStrangerConnections) return false;
    mConnections.push_back(s);
    if (stranger) ++mStrangers;
    return true;
  }

  void Serve(SOCKET s, uint32_t peer, bool stranger) {
    ServeConnection(s, peer);
    {
      std::lock_guard<std::mutex> lock(mConnectionLock);
      mConnections.erase(std::find(mConnections.begin(), mConnections.end(), s));
      if (stranger) --mStrangers;
      closesocket(s);
    }
    mConnectionsChanged.notify_all();
  }

  // The requests of one connection, one after the other. Each head is read
  // through HttpRequestReader, whose bounds hold whatever the peer sends.
  void ServeConnection(SOCKET s, uint32_t peer) {
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) return;
    const auto stopping = [this] { return mStopping.load(); };
    std::string pending;  // bytes after the last head: the next request's
    char buffer[4096];
    for (int served = 0; served < kMaxRequestsPerConnection; ++served) {
      HttpRequestReader request;
      size_t used = 0;
      request.Feed(pending.data(), pending.size(), &used);
      pending.erase(0, used);
      // One deadline for the whole head, not one per read: a peer that
      // sends it a byte at a time holds the connection no longer.
      const auto headDeadline = Clock::now() + std::chrono::milliseconds(kReadMs);
      while (request.GetState() == HttpRequestReader::State::kReading) {
        if (WaitForSocket(s, false, headDeadline, stopping) != SocketWait::kReady) {
          return;
        }
        const int n = recv(s, buffer, sizeof(buffer), 0);
        if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) continue;
        if (n <= 0) return;
        request.Feed(buffer, static_cast<size_t>(n), &used);
        pending.assign(buffer + used, static_cast<size_t>(n) - used);
      }
      // The last answer a connection gets says so.
      if (!Answer(s, peer, request, served + 1 == kMaxRequestsPerConnection)) return;
    }
  }

  // Answers one request; false when the connection ends after it, as it
  // does after the |last| one it may serve.
  bool Answer(SOCKET s, uint32_t peer, const HttpRequestReader& request, bool last) {
    FilePushReply reply;
    std::wstring filePath;
    uint64_t fileSize = 0;
    bool encrypted = false;
    {
      GatePass pass(mGate);
      if (!pass.Admitted()) {
        reply.status = 503;
        reply.close = true;
      } else {
        // The port is open on every address; only the receiver this PC
        // casts to may fetch what it pushed.
        const uint32_t receiver = mReceiver ? mReceiver() : 0;
        const bool fromReceiver = receiver != 0 && peer == receiver;
        if (!fromReceiver) {
          char text[INET_ADDRSTRLEN] = "?";
          in_addr address{};
          address.s_addr = peer;
          inet_ntop(AF_INET, &address, text, sizeof(text));
          LogPrintf("file server: request from %s refused, not the connected receiver\n", text);
        }
        reply = PlanFilePushReply(request, fromReceiver, [&](const std::string& id, uint64_t* length) {
          filePath = mTable->Find(id);
          if (filePath.empty()) return false;
          ReadFileHandle file(filePath);
          if (!file.Valid() || !file.Size(&fileSize)) return false;
          encrypted = mEncrypted();
          *length = ServedStreamLength(fileSize, encrypted, mChunkSize);
          return true;
        });
        if (reply.status == 404) LogPrintf("file id %.64s not served (unknown or unreadable)\n", reply.id.c_str());
      }
    }
    if (last) reply.close = true;
    const std::string head = reply.Head();
    if (!SendAll(s, reinterpret_cast<const uint8_t*>(head.data()), head.size())) return false;
    if (reply.status == 206 && !reply.headOnly) {
      for (uint64_t offset = reply.first; offset <= reply.last;) {
        size_t written = 0;
        if (!WriteChunk(s, filePath, fileSize, reply.length, encrypted, offset, reply.last - offset + 1, &written)) {
          return false;
        }
        offset += written;
      }
    }
    if (reply.close) CloseGracefully(s);
    return !reply.close;
  }

  // Sends in slices, each within kWriteMs: a stop ends a transfer between
  // slices rather than after a whole chunk.
  bool SendAll(SOCKET s, const uint8_t* data, size_t length) {
    constexpr size_t kSlice = 256 * 1024;
    const auto stopping = [this] { return mStopping.load(); };
    for (size_t done = 0; done < length;) {
      if (WaitForSocket(s, true, Clock::now() + std::chrono::milliseconds(kWriteMs), stopping) !=
          SocketWait::kReady) {
        return false;
      }
      const int n = send(s, reinterpret_cast<const char*>(data + done), static_cast<int>(std::min(kSlice, length - done)), 0);
      if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // Ends the sending side and reads (a bounded amount, briefly) what the
  // peer still sends: closing with unread bytes would reset the connection
  // and could lose the answer before the peer read it.
  void CloseGracefully(SOCKET s) {
    shutdown(s, SD_SEND);
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    const auto stopping = [this] { return mStopping.load(); };
    char buffer[4096];
    for (size_t drained = 0; drained < 64 * 1024;) {
      if (WaitForSocket(s, false, deadline, stopping) != SocketWait::kReady) return;
      const int n = recv(s, buffer, sizeof(buffer), 0);
      if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) continue;
      if (n <= 0) return;
      drained += static_cast<size_t>(n);
    }
  }

  // Writes the chunk that begins at |offset|, cut to |want| bytes; the
  // caller asks again for the rest of the span. The chunk's memory lives
  // only while it is written: a run keeps none between chunks.
  bool WriteChunk(SOCKET s, const std::wstring& filePath, uint64_t fileSize, uint64_t streamLength, bool encrypted,
                  uint64_t offset, uint64_t want, size_t* written) {
    std::lock_guard<std::mutex> lock(mChunkLock);  // one chunk in memory at a time
    std::unique_ptr<uint8_t, FreeDeleter> chunk;
    size_t chunkLength = 0;
    {
      GatePass pass(mGate);
      if (!pass.Admitted() || !ReadChunk(filePath, fileSize, streamLength, encrypted, offset, want, &chunk,
                                         &chunkLength)) {
        return false;
      }
    }
    *written = chunkLength;
    return chunkLength > 0 && SendAll(s, chunk.get(), chunkLength);
  }

  // The bytes of the stream at |offset| (at most one chunk and |want|).
  bool ReadChunk(const std::wstring& filePath, uint64_t fileSize, uint64_t streamLength, bool encrypted,
                 uint64_t offset, uint64_t want, std::unique_ptr<uint8_t, FreeDeleter>* chunk, size_t* length) {
    if (offset >= streamLength) return false;
    ReadFileHandle file(filePath);
    uint64_t sizeNow = 0;
    // A file that changed size since the length was announced cannot give
    // the announced stream; end the response instead of sending filler.
    if (!file.Valid() || !file.Size(&sizeNow) || sizeNow != fileSize) return false;

    if (!encrypted) {
      const uint32_t readSize =
          static_cast<uint32_t>(std::min<uint64_t>({streamLength - offset, mChunkSize, want}));
      chunk->reset(static_cast<uint8_t*>(std::malloc(readSize ? readSize : 1)));
      if (!*chunk || !file.ReadAt(offset, chunk->get(), readSize, mStopping)) return false;
      *length = readSize;
      return true;
    }

    // Each chunk carries its own IV, so a span can only begin where a chunk
    // does; bytes from inside a chunk would belong to an IV never sent.
    if (offset % mChunkSize != 0) {
      LogPrintf("encrypted range from inside a chunk refused (offset %llu)\n",
                static_cast<unsigned long long>(offset));
      return false;
    }
    const uint64_t plainPerChunk = mChunkSize - kIvSize;
    const uint64_t fileOffset = (offset / mChunkSize) * plainPerChunk;
    const uint32_t readSize = static_cast<uint32_t>(std::min<uint64_t>(plainPerChunk, fileSize - fileOffset));
    uint8_t* cipher = nullptr;
    int cipherLength = -1;
    {
      std::unique_ptr<uint8_t, FreeDeleter> plain(static_cast<uint8_t*>(std::malloc(readSize ? readSize : 1)));
      if (!plain || !file.ReadAt(fileOffset, plain.get(), readSize, mStopping)) return false;
      if (mStopping) return false;  // the one step that cannot stop halfway
      cipherLength = EncryptData(plain.get(), static_cast<int>(readSize), &cipher);
    }
    chunk->reset(cipher);
    if (cipherLength < 0 || !cipher) return false;
    *length = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(cipherLength), want));
    return true;
  }

  FileIdTable* mTable;  // not owned
  const std::function<uint32_t()> mReceiver;
  const std::function<bool()> mEncrypted;
  const uint32_t mChunkSize;
  SOCKET mListen = INVALID_SOCKET;
  Gate mGate;
  std::mutex mChunkLock;
  std::atomic<bool> mStopping{false};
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
      mChunkSize(chunkSize > kIvSize ? chunkSize : kChunkSize) {}

FilePushServer::~FilePushServer() { Stop(); }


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
