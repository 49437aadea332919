// The HTTP server the receiver fetches pushed files from, while the
// file-push window is open: GET "/<id>" with the ids of the last push list.
//
// A request without Range learns the served length only (status 200 and
// Content-Length, no body); a request with Range gets the bytes. When the
// receiver switched payload encryption on, the served stream is a run of
// chunks of at most kChunkSize bytes, each a fresh 16-byte IV followed by
// the AES-256-CTR ciphertext of the next kChunkSize - 16 file bytes.
//
// Only the receiver this PC casts to may fetch (the port is open on every
// address): other peers get 403. Every peer is a stranger: request heads
// are read by a bounded reader of our own (no regular expression sees a
// network byte), at most kMaxConnections at once, each wait bounded.
//
// Threads: Start and Stop on the UI thread; the accept loop runs on a thread
// of its own and each connection on a thread of its own. Every chunk is
// read, encrypted and written under one lock, in memory that lives only
// while the chunk is written, so memory stays at one chunk however many
// transfers run and an idle run holds none. A run stopped while a
// connection still holds it ends by itself in the background, but starts no
// more work that reads the table, the files or the program's state (a
// chunk read begun stops at its next slice, an encryption begun finishes);
// at most one such run exists.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The table of pushed files: id text to the staged file's path. Refilled by
// each push on the UI thread while server workers look ids up.
class FileIdTable {
 public:
  void Clear();
  // False (and nothing changed) when the id is already taken.
  bool Add(const std::string& id, const std::wstring& path);
  bool Contains(const std::string& id) const;
  // Empty when the id is unknown.
  std::wstring Find(const std::string& id) const;
  size_t Size() const;
  std::map<std::string, std::wstring> Snapshot() const;

 private:
  mutable std::mutex mLock;
  std::map<std::string, std::wstring> mPaths;
};

// The files of the current push (the program's one table).
extern FileIdTable fileIdToFileName;

// Stream length served for a file of |fileSize| bytes: the size itself, or
// with encryption one 16-byte IV per chunk of chunkSize - 16 file bytes.
uint64_t ServedStreamLength(uint64_t fileSize, bool encrypted, uint32_t chunkSize);

class FilePushServer {
 public:
  static constexpr uint32_t kChunkSize = 52428800;  // 50 MiB
  static constexpr uint32_t kIvSize = 16;
  static constexpr int kPort = 8080;
  // How long Stop waits for the run's connections to end.
  static constexpr int kStopWaitMs = 500;

  // |receiver| gives the address (IPv4, network order) that may fetch, 0
  // for none; |encrypted| whether the receiver asked for encrypted payloads.
  // Both are asked per request. |chunkSize| must exceed kIvSize; tests use
  // small chunks.
  FilePushServer(FileIdTable* table, std::function<uint32_t()> receiver, std::function<bool()> encrypted,
                 uint32_t chunkSize = kChunkSize);
  ~FilePushServer();
  FilePushServer(const FilePushServer&) = delete;
  FilePushServer& operator=(const FilePushServer&) = delete;

  // Binds host:port (port 0: a free one) on the calling thread and runs the
  // accept loop on the server thread. False when the bind failed, a run is
  // still going, or a stopped run has not ended within kStopWaitMs more; the
  // caller may go on without a server and try again later.
  bool Start(const std::string& host, int port);
  // Ends the accept loop and the run's connections (each notices the stop
  // within a few tens of milliseconds) and waits at most kStopWaitMs, work
  // that requests began included: a run that takes longer ends by itself on
  // its thread, which keeps what it uses. Safe when not started.
  void Stop();
  bool IsListening() const;
  int Port() const { return mPort; }

 private:
  class Impl;
  FileIdTable* mTable;  // not owned
  std::function<uint32_t()> mReceiver;
  std::function<bool()> mEncrypted;
  uint32_t mChunkSize;
  std::shared_ptr<Impl> mRun;  // the current run, shared with its thread
  std::shared_ptr<Impl> mEnding;  // a stopped run that had not ended
  int mPort = 0;
};

// The receiver that may fetch pushed files: the connected one, or in dongle
// mode the receiver's network address that the dongle reported.
uint32_t FilePushReceiverAddress();
// Whether the connected receiver asked for encrypted payloads (its switch).
bool FilePushEncrypted();

// The program's server (built on first use, destroyed at exit).
FilePushServer& GetFilePushServer();
