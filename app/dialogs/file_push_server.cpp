#include "app/dialogs/file_push_server.h"

// httplib brings winsock2.h, which must come before windows.h.
#include <httplib.h>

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

#include "base/log.h"
#include "engine/media/record_manager.h"
#include "engine/net/payload_crypto.h"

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
  // True only when exactly |length| bytes were read at |offset|.
  bool ReadAt(uint64_t offset, uint8_t* buffer, uint32_t length) const {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(mHandle, position, nullptr, FILE_BEGIN)) return false;
    uint32_t done = 0;
    while (done < length) {
      DWORD got = 0;
      if (!ReadFile(mHandle, buffer + done, length - done, &got, nullptr) || got == 0) return false;
      done += got;
    }
    return true;
  }

 private:
  HANDLE mHandle;
};

// The socket's send time-out applies to each write; a whole chunk in one
// write would fail on any link slower than a chunk per time-out.
// A stop ends a transfer between slices rather than after a whole chunk.
bool WriteInSlices(httplib::DataSink& sink, const uint8_t* data, size_t length, const std::atomic<bool>& stopping) {
  constexpr size_t kSlice = 256 * 1024;
  for (size_t done = 0; done < length;) {
    if (stopping) return false;
    const size_t n = std::min(kSlice, length - done);
    if (!sink.write(reinterpret_cast<const char*>(data + done), n)) return false;
    done += n;
  }
  return true;
}

// Lets the handlers' work that reads the table, the files and the
// program's state in until the run stops; Close waits for the work inside,
// so a run that outlives Stop touches none of it afterwards.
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
  void Close() {
    std::unique_lock<std::mutex> lock(mLock);
    mClosed = true;
    mLeft.wait(lock, [this] { return mInside == 0; });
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

bool IsAddress(const std::string& dotted, uint32_t address) {
  in_addr parsed{};
  return address != 0 && inet_pton(AF_INET, dotted.c_str(), &parsed) == 1 && parsed.s_addr == address;
}

void SetErrorPage(httplib::Response& res) {
  char page[512];
  snprintf(page, sizeof(page), "<p>Error Status: <span style='color:red;'>%d</span></p>", res.status);
  res.set_content(page, "text/html");
}

}  // namespace

class FilePushServer::Impl {
 public:
  Impl(FileIdTable* table, std::function<uint32_t()> receiver, uint32_t chunkSize)
      : mTable(table), mReceiver(std::move(receiver)), mChunkSize(chunkSize) {
    mEncrypted = [] { return recordManager.tvClient.SwitchState() != 0; };
    mServer.set_error_handler([](const httplib::Request&, httplib::Response& res) { SetErrorPage(res); });
    mServer.Get("(.*)", [this](const httplib::Request& req, httplib::Response& res) { OnGet(req, res); });
  }

  httplib::Server& Server() { return mServer; }
  void SetEncryptionQuery(std::function<bool()> query) { mEncrypted = std::move(query); }

  // The server thread's body: the accept loop, then the library's wait for
  // its workers.
  void Run() {
    mServer.listen_after_bind();
    mListening = false;
    std::lock_guard<std::mutex> lock(mEndLock);
    mEnded = true;
    mEndChanged.notify_all();
  }
  bool IsListening() const { return mListening; }
  // Ends the accept loop (which may not have begun yet), lets no handler
  // start new work, and waits up to |waitMs| for the run to end; true when
  // it has.
  bool StopAndWait(int waitMs) {
    mStopping = true;
    mGate.Close();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    std::unique_lock<std::mutex> lock(mEndLock);
    while (!mEnded) {
      // stop only acts on a running server, and only once.
      if (!mServerStopped && mServer.is_running()) {
        mServer.stop();
        mServerStopped = true;
      }
      // The wait is bounded once the loop is told to end; the loop itself
      // begins at once on its thread.
      if (mServerStopped && std::chrono::steady_clock::now() >= deadline) break;
      mEndChanged.wait_for(lock, std::chrono::milliseconds(5));
    }
    return mEnded;
  }

 private:
  void OnGet(const httplib::Request& req, httplib::Response& res) {
    GatePass pass(mGate);
    if (!pass.Admitted()) {
      res.status = 503;
      res.set_header("Connection", "close");
      return;
    }
    // The port is open on every address; only the receiver this PC casts to
    // may fetch what it pushed.
    const uint32_t receiver = mReceiver ? mReceiver() : 0;
    if (!IsAddress(req.remote_addr, receiver)) {
      LogPrintf("file server: request from %.64s refused, not the connected receiver\n", req.remote_addr.c_str());
      res.status = 403;
      res.set_header("Connection", "close");
      return;
    }
    const std::string path = req.matches.size() > 1 ? req.matches[1].str() : std::string();
    if (path.empty() || path[0] != '/') return;
    const std::string id = path.substr(1);
    const std::wstring filePath = mTable->Find(id);
    uint64_t size = 0;
    bool opened = false;
    if (!filePath.empty()) {
      ReadFileHandle file(filePath);
      opened = file.Valid() && file.Size(&size);
    }
    const bool encrypted = mEncrypted && mEncrypted();
    const uint64_t length = ServedStreamLength(size, encrypted, mChunkSize);
    if (!opened || length > std::numeric_limits<size_t>::max()) {
      LogPrintf("file id %s not served (unknown, unreadable or too large)\n", id.c_str());
      res.status = 404;
      res.set_content("404 not found", "text/plain; charset=UTF-8");
      return;
    }
    if (!req.get_header_value("Range").empty() && length > 0) {
      res.set_content_provider(
          static_cast<size_t>(length), "application/octet-stream",
          [this, filePath, size, length, encrypted](size_t offset, size_t want, httplib::DataSink& sink) {
            return WriteChunk(filePath, size, length, encrypted, offset, want, sink);
          });
      return;
    }
    // The receiver asks for the length this way; nothing follows the
    // headers, so the connection is not kept for another request.
    res.status = 200;
    res.set_header("Content-Length", std::to_string(length));
    res.set_header("Connection", "close");
  }

  // Writes the chunk that begins at |offset|, cut to |want| bytes. The
  // library calls again for the rest of the span. The chunk's memory lives
  // only while it is written: a run keeps none between chunks.
  bool WriteChunk(const std::wstring& filePath, uint64_t fileSize, uint64_t streamLength, bool encrypted,
                  size_t offset, size_t want, httplib::DataSink& sink) {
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
    return WriteInSlices(sink, chunk.get(), chunkLength, mStopping);
  }

  // The bytes of the stream at |offset| (at most one chunk and |want|).
  bool ReadChunk(const std::wstring& filePath, uint64_t fileSize, uint64_t streamLength, bool encrypted,
                 size_t offset, size_t want, std::unique_ptr<uint8_t, FreeDeleter>* chunk, size_t* length) {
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
      if (!*chunk || !file.ReadAt(offset, chunk->get(), readSize)) return false;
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
      if (!plain || !file.ReadAt(fileOffset, plain.get(), readSize)) return false;
      cipherLength = EncryptData(plain.get(), static_cast<int>(readSize), &cipher);
    }
    chunk->reset(cipher);
    if (cipherLength < 0 || !cipher) return false;
    *length = std::min<size_t>(static_cast<size_t>(cipherLength), want);
    return true;
  }

  httplib::Server mServer;
  FileIdTable* mTable;  // not owned
  const std::function<uint32_t()> mReceiver;
  const uint32_t mChunkSize;
  std::function<bool()> mEncrypted;
  Gate mGate;
  std::mutex mChunkLock;
  std::atomic<bool> mStopping{false};
  std::atomic<bool> mListening{true};
  std::mutex mEndLock;
  std::condition_variable mEndChanged;
  bool mEnded = false;  // guarded by mEndLock
  bool mServerStopped = false;  // guarded by mEndLock
};

FilePushServer::FilePushServer(FileIdTable* table, std::function<uint32_t()> receiver, uint32_t chunkSize)
    : mTable(table), mReceiver(std::move(receiver)), mChunkSize(chunkSize > kIvSize ? chunkSize : kChunkSize) {}

FilePushServer::~FilePushServer() { Stop(); }

void FilePushServer::SetEncryptionQuery(std::function<bool()> query) { mEncryptionQuery = std::move(query); }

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
  auto run = std::make_shared<Impl>(mTable, mReceiver, mChunkSize);
  if (mEncryptionQuery) run->SetEncryptionQuery(mEncryptionQuery);
  httplib::Server& server = run->Server();
  int bound = port;
  if (port == 0) {
    bound = server.bind_to_any_port(host);
    if (bound < 0) bound = 0;
  } else if (!server.bind_to_port(host, port)) {
    bound = 0;
  }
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
  // Transfers in flight end at their next slice; a connection the library
  // holds longer ends on the run's own thread.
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

FilePushServer& GetFilePushServer() {
  static FilePushServer server(&fileIdToFileName, &FilePushReceiverAddress);
  return server;
}
