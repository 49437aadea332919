#include "app/dialogs/file_push_server.h"

// httplib brings winsock2.h, which must come before windows.h.
#include <httplib.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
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

void SetErrorPage(httplib::Response& res) {
  char page[512];
  snprintf(page, sizeof(page), "<p>Error Status: <span style='color:red;'>%d</span></p>", res.status);
  res.set_content(page, "text/html");
}

}  // namespace

class FilePushServer::Impl {
 public:
  Impl(FileIdTable* table, uint32_t chunkSize) : mTable(table), mChunkSize(chunkSize) {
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
  // Ends the accept loop (which may not have begun yet) and waits up to
  // |waitMs| for the run to end; true when it has.
  bool StopAndWait(int waitMs) {
    mStopping = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    bool stopped = false;
    std::unique_lock<std::mutex> lock(mEndLock);
    while (!mEnded) {
      // stop only acts on a running server, and only once.
      if (!stopped && mServer.is_running()) {
        mServer.stop();
        stopped = true;
      }
      // The wait is bounded once the loop is told to end; the loop itself
      // begins at once on its thread.
      if (stopped && std::chrono::steady_clock::now() >= deadline) break;
      mEndChanged.wait_for(lock, std::chrono::milliseconds(5));
    }
    return mEnded;
  }

 private:
  void OnGet(const httplib::Request& req, httplib::Response& res) {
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
  // library calls again for the rest of the span.
  bool WriteChunk(const std::wstring& filePath, uint64_t fileSize, uint64_t streamLength, bool encrypted,
                  size_t offset, size_t want, httplib::DataSink& sink) {
    std::lock_guard<std::mutex> lock(mBufferLock);
    if (offset >= streamLength) return false;
    ReadFileHandle file(filePath);
    uint64_t sizeNow = 0;
    // A file that changed size since the length was announced cannot give
    // the announced stream; end the response instead of sending filler.
    if (!file.Valid() || !file.Size(&sizeNow) || sizeNow != fileSize) return false;
    if (mBuffer.empty()) mBuffer.resize(mChunkSize);

    if (!encrypted) {
      const uint32_t readSize =
          static_cast<uint32_t>(std::min<uint64_t>({streamLength - offset, mChunkSize, want}));
      if (!file.ReadAt(offset, mBuffer.data(), readSize)) return false;
      return WriteInSlices(sink, mBuffer.data(), readSize, mStopping);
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
    if (!file.ReadAt(fileOffset, mBuffer.data(), readSize)) return false;
    uint8_t* cipher = nullptr;
    const int cipherLength = EncryptData(mBuffer.data(), static_cast<int>(readSize), &cipher);
    if (cipherLength < 0 || !cipher) return false;
    const size_t writeLength = std::min<size_t>(static_cast<size_t>(cipherLength), want);
    const bool ok = WriteInSlices(sink, cipher, writeLength, mStopping);
    std::free(cipher);
    return ok;
  }

  httplib::Server mServer;
  FileIdTable* mTable;  // not owned
  const uint32_t mChunkSize;
  std::function<bool()> mEncrypted;
  std::mutex mBufferLock;
  std::vector<uint8_t> mBuffer;  // one chunk, guarded by mBufferLock
  std::atomic<bool> mStopping{false};
  std::atomic<bool> mListening{true};
  std::mutex mEndLock;
  std::condition_variable mEndChanged;
  bool mEnded = false;  // guarded by mEndLock
};

FilePushServer::FilePushServer(FileIdTable* table, uint32_t chunkSize)
    : mTable(table), mChunkSize(chunkSize > kIvSize ? chunkSize : kChunkSize) {}

FilePushServer::~FilePushServer() { Stop(); }

void FilePushServer::SetEncryptionQuery(std::function<bool()> query) { mEncryptionQuery = std::move(query); }

bool FilePushServer::IsListening() const { return mRun && mRun->IsListening(); }

bool FilePushServer::Start(const std::string& host, int port) {
  if (mRun) return false;
  // Each run has a server of its own: one from an earlier run may still be
  // ending its connections.
  auto run = std::make_shared<Impl>(mTable, mChunkSize);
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
  }
  mRun.reset();
  mPort = 0;
}

FilePushServer& GetFilePushServer() {
  static FilePushServer server(&fileIdToFileName);
  return server;
}
