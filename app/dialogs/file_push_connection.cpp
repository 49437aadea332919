#include "app/dialogs/file_push_connection.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <new>
#include <vector>

#include "app/dialogs/file_id_table.h"
#include "app/dialogs/file_push_reply.h"
#include "base/log.h"
#include "engine/net/http_request_reader.h"
#include "engine/net/payload_crypto.h"

uint64_t ServedStreamLength(uint64_t fileSize, bool encrypted, uint32_t chunkSize) {
  if (!encrypted) return fileSize;
  const uint64_t plainPerChunk = chunkSize - kPushIvSize;
  const uint64_t chunks = (fileSize + plainPerChunk - 1) / plainPerChunk;
  return fileSize + kPushIvSize * chunks;
}

namespace {

using PushClock = std::chrono::steady_clock;

// Requests on one kept connection, and how long it may stay idle or take
// to send a head.
constexpr int kMaxRequestsPerConnection = 5;
constexpr int kHeadReadMs = 5000;

class PushConnection {
 public:
  PushConnection(FilePushTransport& transport, uint32_t peer, FilePushRun& run)
      : mTransport(transport), mPeer(peer), mRun(run) {}

  void Serve() {
    std::string pending;  // bytes after the last head: the next request's
    char buffer[4096];
    for (int served = 0; served < kMaxRequestsPerConnection; ++served) {
      HttpRequestReader request;
      size_t used = 0;
      request.Feed(pending.data(), pending.size(), &used);
      pending.erase(0, used);
      // One deadline for the whole head, not one per read: a peer that
      // sends it a byte at a time holds the connection no longer.
      const auto headDeadline = Now() + std::chrono::milliseconds(kHeadReadMs);
      while (request.GetState() == HttpRequestReader::State::kReading) {
        const int n = mTransport.Receive(buffer, sizeof(buffer), headDeadline);
        if (n <= 0) return;
        request.Feed(buffer, static_cast<size_t>(n), &used);
        pending.assign(buffer + used, static_cast<size_t>(n) - used);
      }
      // The last answer a connection gets says so.
      if (!Answer(request, served + 1 == kMaxRequestsPerConnection)) return;
    }
  }

 private:
  // Answers one request; false when the connection ends after it, as it
  // does after the |last| one it may serve.
  bool Answer(const HttpRequestReader& request, bool last) {
    FilePushReply reply;
    {
      WorkGatePass pass(mRun.gate);
      if (!pass.Admitted()) {
        reply.status = 503;
        reply.close = true;
      } else {
        reply = Plan(request);
      }
    }
    if (last) reply.close = true;
    const std::string head = reply.Head();
    bool sent = SendWhileTaken(reinterpret_cast<const uint8_t*>(head.data()), head.size());
    if (sent && reply.status == 206 && !reply.headOnly) sent = StreamSpan(reply);
    mFile.reset();  // no file stays open between requests
    if (!sent) return false;
    if (reply.close) mTransport.Finish();
    return !reply.close;
  }

  // The reply, with the file of a span to serve left open in mFile.
  FilePushReply Plan(const HttpRequestReader& request) {
    // The port is open on every address; only the receiver this PC casts
    // to may fetch what it pushed.
    const uint32_t receiver = mRun.receiver ? mRun.receiver() : 0;
    const bool fromReceiver = receiver != 0 && mPeer == receiver;
    if (!fromReceiver) LogRefusal();
    FilePushReply reply = PlanFilePushReply(request, fromReceiver, [this](const std::string& id, ServedStream* stream) {
      const std::wstring path = mRun.table ? mRun.table->Find(id) : std::wstring();
      if (path.empty() || !mRun.openFile) return false;
      mFile = mRun.openFile(path);
      if (!mFile || !mFile->Size(&mFileSize)) {
        mFile.reset();
        return false;
      }
      mEncrypted = mRun.encrypted && mRun.encrypted();
      stream->length = ServedStreamLength(mFileSize, mEncrypted, mRun.chunkSize);
      // Each encrypted chunk begins with its IV: a span must begin there.
      stream->spanStep = mEncrypted ? mRun.chunkSize : 1;
      return true;
    });
    if (reply.status == 404) LogPrintf("file id %.64s not served (unknown or unreadable)\n", reply.id.c_str());
    if (reply.status == 416) {
      LogPrintf("file id %.64s: range %.64s refused (stream of %llu bytes%s)\n", reply.id.c_str(),
                request.Range().c_str(), static_cast<unsigned long long>(reply.length),
                mEncrypted ? ", encrypted: spans begin at a chunk" : "");
    }
    if (reply.status != 206 || reply.headOnly) mFile.reset();
    return reply;
  }

  void LogRefusal() {
    uint64_t skipped = 0;
    if (!mRun.refusedLog.Allow(PushClock::now(), &skipped)) return;
    char text[INET_ADDRSTRLEN] = "?";
    in_addr address{};
    address.s_addr = mPeer;
    inet_ntop(AF_INET, &address, text, sizeof(text));
    LogPrintf("file server: request from %s refused, not the connected receiver (%llu more refused unlogged)\n",
              text, static_cast<unsigned long long>(skipped));
  }

  PushClock::time_point Now() const { return mRun.now ? mRun.now() : PushClock::now(); }

  // Sends |length| bytes while the peer takes them: the time without
  // progress is bounded, not the rate.
  bool SendWhileTaken(const uint8_t* data, size_t length) {
    return mTransport.Send(data, length, std::chrono::milliseconds(kPushProgressWaitMs));
  }

  // Streams the served bytes reply.first..reply.last from mFile, a slice at
  // a time: each read (and encrypted) inside the run's gate, then sent.
  bool StreamSpan(const FilePushReply& reply) {
    const uint64_t chunkSize = mRun.chunkSize;
    const uint64_t plainPerChunk = chunkSize - kPushIvSize;
    // Each chunk carries its own IV, so a span can only begin where a chunk
    // does (the plan refused any other with 416).
    if (mEncrypted && reply.first % chunkSize != 0) return false;
    if (!mPlain) mPlain.reset(new (std::nothrow) uint8_t[kPushSliceSize]);
    if (mEncrypted && !mSealed) mSealed.reset(new (std::nothrow) uint8_t[kPushSliceSize]);
    if (!mPlain || (mEncrypted && !mSealed)) return false;
    std::unique_ptr<PayloadCounterCipher> cipher;
    for (uint64_t at = reply.first; at <= reply.last;) {
      const uint64_t left = reply.last - at + 1;
      if (!mEncrypted) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kPushSliceSize, left));
        if (!ReadSlice(at, n, nullptr, 0) || !SendWhileTaken(mPlain.get(), n)) return false;
        at += n;
        continue;
      }
      const uint64_t chunk = at / chunkSize;
      const uint64_t inChunk = at % chunkSize;
      if (inChunk < kPushIvSize) {
        if (inChunk == 0) {
          WorkGatePass pass(mRun.gate);
          if (!pass.Admitted() || !PayloadCounterCipher::DrawIv(mIv)) return false;
          if (!cipher) cipher = std::make_unique<PayloadCounterCipher>();
        }
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kPushIvSize - inChunk, left));
        if (!SendWhileTaken(mIv + inChunk, n)) return false;
        at += n;
        continue;
      }
      const uint64_t chunkStart = chunk * plainPerChunk;  // in the file
      if (chunkStart >= mFileSize) return false;
      const uint64_t inPlain = inChunk - kPushIvSize;
      const uint64_t chunkPlain = std::min(plainPerChunk, mFileSize - chunkStart);
      if (inPlain >= chunkPlain) return false;
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>({kPushSliceSize, chunkPlain - inPlain, left}));
      if (!ReadSlice(chunkStart + inPlain, n, cipher.get(), inPlain) || !SendWhileTaken(mSealed.get(), n)) {
        return false;
      }
      at += n;
    }
    return true;
  }

  // Reads |n| file bytes at |fileOffset| into mPlain and, with a cipher,
  // encrypts them at |cipherOffset| of their chunk into mSealed.
  bool ReadSlice(uint64_t fileOffset, uint32_t n, PayloadCounterCipher* cipher, uint64_t cipherOffset) {
    WorkGatePass pass(mRun.gate);
    if (!pass.Admitted() || !mFile->ReadAt(fileOffset, mPlain.get(), n)) return false;
    if (!cipher) return true;
    return !mRun.stopping && cipher->Encrypt(mIv, cipherOffset, mPlain.get(), n, mSealed.get());
  }

  FilePushTransport& mTransport;
  const uint32_t mPeer;
  FilePushRun& mRun;
  std::unique_ptr<FilePushFile> mFile;  // the file of the request in hand
  uint64_t mFileSize = 0;
  bool mEncrypted = false;
  uint8_t mIv[kPayloadIvLen] = {};  // of the chunk being sent
  // One slice of file bytes and one of ciphertext, made on the first body.
  std::unique_ptr<uint8_t[]> mPlain;
  std::unique_ptr<uint8_t[]> mSealed;
};

}  // namespace

void ServeFilePushConnection(FilePushTransport& transport, uint32_t peer, FilePushRun& run) {
  PushConnection(transport, peer, run).Serve();
}
