// The HTTP server the receiver fetches pushed files from, while the
// file-push window is open: GET "/<id>" with the ids of the last push list.
//
// A request without Range learns the served length only (status 200 and
// Content-Length, no body); a request with Range gets the bytes. When the
// receiver switched payload encryption on, the served stream is a run of
// chunks of at most kPushChunkSize bytes, each a fresh IV followed by the
// AES-256-CTR ciphertext of the file's next bytes. Each connection streams
// its answer a slice at a time, as long as the receiver keeps taking it
// (file_push_connection.h).
//
// Only the receiver this PC casts to may fetch (the port is open on every
// address): other peers get 403. Every peer is a stranger: at most
// kMaxConnections at once, each wait bounded.
//
// Threads: Start and Stop on the UI thread; the accept loop runs on a thread
// of its own and each connection on a thread of its own. Stop closes the
// listening socket itself. A run stopped while a connection still holds it
// ends by itself in the background, but starts no more work that reads the
// table, the files or the program's state (a slice begun finishes); at most
// one such run exists.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/dialogs/file_id_table.h"
#include "app/dialogs/file_push_connection.h"

class FilePushServer {
 public:
  static constexpr int kPort = 8080;
  // How long Stop waits for the run's connections to end.
  static constexpr int kStopWaitMs = 500;
  // How long the program's exit waits for them.
  static constexpr int kExitWaitMs = 5000;

  // |receiver| gives the address (IPv4, network order) that may fetch, 0
  // for none; |encrypted| whether the receiver asked for encrypted payloads.
  // Both are asked per request. |chunkSize| must exceed kPushIvSize; tests
  // use small chunks.
  FilePushServer(FileIdTable* table, std::function<uint32_t()> receiver, std::function<bool()> encrypted,
                 uint32_t chunkSize = kPushChunkSize);
  // Finishes (kExitWaitMs). The program's exit has finished it before
  // (EndFilePushServerForExit), so this waits for nothing there.
  ~FilePushServer();
  FilePushServer(const FilePushServer&) = delete;
  FilePushServer& operator=(const FilePushServer&) = delete;

  // Binds host:port (port 0: a free one) on the calling thread and runs the
  // accept loop on the server thread. False when the bind failed, a run is
  // still going, or a stopped run has not ended within kStopWaitMs more; the
  // caller may go on without a server and try again later.
  bool Start(const std::string& host, int port);
  // Closes the listening socket, ends the accept loop and the run's
  // connections (each notices the stop within a few tens of milliseconds)
  // and waits at most kStopWaitMs, work that requests began included: a run
  // that takes longer ends by itself on its thread, which keeps what it
  // uses. Safe when not started.
  void Stop();
  // Stop, then waits up to |waitMs| more for this server's runs (a stopped
  // one still ending included) to end: for the program's exit, after which
  // static destructors and the crypto library's clean-up run. True when
  // nothing of the server runs any more.
  bool Finish(int waitMs);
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

// The program's exit: finishes |server| within |waitMs|. When a transfer
// outlives that wait (a read stuck on a network drive), logs it and ends the
// process with |exitCode| at once: the static destructors and the crypto
// library's and the log's clean-up must not run under a transfer that still
// uses them. Returns only when nothing of the server runs any more.
void EndFilePushServerForExit(FilePushServer& server, int waitMs, unsigned exitCode);
