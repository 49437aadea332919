// One connection of the file-push server: request heads read by a bounded
// reader (no regular expression sees a network byte), each answered, and a
// file's span streamed in slices of kPushSliceSize, encrypted slice by slice
// when the receiver asked for it. Memory per connection stays at two
// slices whatever the span, and no connection waits on another's transfer.
// Every wait is bounded: a head must come within its time, and an answer
// ends when the receiver takes nothing of it for a while; a receiver that
// keeps taking bytes, however slowly (a weak Wi-Fi shared with the cast),
// gets the whole span.
//
// The socket and the files come through the two interfaces below: the
// server gives Winsock and Win32 files, the fuzz tests memory.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/dialogs/work_gate.h"
#include "base/log_rate_limit.h"

class FileIdTable;

// The served stream: chunks of at most kPushChunkSize bytes, each with
// encryption a fresh IV followed by the ciphertext of the next
// kPushChunkSize - kPushIvSize file bytes.
constexpr uint32_t kPushChunkSize = 52428800;  // 50 MiB
constexpr uint32_t kPushIvSize = 16;
// What a connection reads, encrypts and sends at a time.
constexpr uint32_t kPushSliceSize = 256 * 1024;
// An answer ends when the receiver takes none of it for this long; one
// that keeps taking bytes, however slowly, gets them all.
constexpr int kPushProgressWaitMs = 5000;

// Stream length served for a file of |fileSize| bytes: the size itself, or
// with encryption one IV per chunk of chunkSize - kPushIvSize file bytes.
uint64_t ServedStreamLength(uint64_t fileSize, bool encrypted, uint32_t chunkSize);

// The connection's byte pipe.
class FilePushTransport {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~FilePushTransport() = default;
  // Some bytes before |deadline|: their count; 0 when the peer has closed;
  // -1 on time-out, failure or the server's stop.
  virtual int Receive(char* buffer, int size, Clock::time_point deadline) = 0;
  // All |length| bytes, the peer taking some of them within |progressWait|
  // of the start and of each part it took; false when it takes none for
  // that long, on failure or on the server's stop.
  virtual bool Send(const uint8_t* data, size_t length, Clock::duration progressWait) = 0;
  // Ends the sending side after the last answer (briefly reading what the
  // peer still sends, so that the answer is not lost to a reset).
  virtual void Finish() = 0;
};

// An open pushed file.
class FilePushFile {
 public:
  virtual ~FilePushFile() = default;
  virtual bool Size(uint64_t* size) = 0;
  // True only when exactly |length| bytes were read at |offset|.
  virtual bool ReadAt(uint64_t offset, uint8_t* buffer, uint32_t length) = 0;
};

// What every connection of one server run shares. The table, the files, the
// receiver and encryption questions and the log are reached only through
// |gate|: once the run is stopped and the gate closed, no connection
// touches them again.
struct FilePushRun {
  FileIdTable* table = nullptr;  // not owned
  std::function<uint32_t()> receiver;  // IPv4 in network order; 0 for none
  std::function<bool()> encrypted;
  std::function<std::unique_ptr<FilePushFile>(const std::wstring& path)> openFile;  // null when it cannot
  uint32_t chunkSize = kPushChunkSize;  // above kPushIvSize
  // The clock of the head's wait; null for the steady clock (tests give one
  // of their own, the transport's, to stand for a slow receiver's hours).
  std::function<FilePushTransport::Clock::time_point()> now;

  WorkGate gate;
  std::atomic<bool> stopping{false};
  // Refusals of peers other than the receiver: a few lines a minute.
  LogRateLimit refusedLog{10};
};

// Serves the requests of one connection from |peer| (IPv4, network order)
// until it ends, fails, has served its last request or the run stops.
void ServeFilePushConnection(FilePushTransport& transport, uint32_t peer, FilePushRun& run);
