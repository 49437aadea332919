// The file-push server's own connection loop (ServeFilePushConnection) over
// a connection in memory: the bytes a peer sends, in pieces of any size,
// read into request heads (several in a row, as on a kept connection), each
// answered, spans of in-memory files streamed slice by slice, plain or
// encrypted. Every answer must be well formed, and every byte of a span the
// file's own (decrypted with the payload cipher when encrypted).
//
// Input: one byte of flags (bit 0: from the receiver; bits 1-7: the piece
// size), one byte of stream settings (bit 0: encrypted; bit 1: chunks a bit
// longer than a slice, else chunks of 48 to 300 bytes from bits 2-7), then
// the connection's bytes. Files "/0" to "/19" and every 97th id above up to
// "/9913" exist; file "/n" has n * 977 bytes modulo 700000, each byte a
// function of its offset.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/dialogs/file_id_table.h"
#include "app/dialogs/file_push_connection.h"
#include "engine/net/payload_crypto.h"
#include "tests/support/pattern_push_file.h"

namespace {

constexpr uint32_t kPeer = 0x0100007f;  // 127.0.0.1 in network order

uint8_t FileByte(uint64_t offset) { return static_cast<uint8_t>(offset * 131 + (offset >> 8)); }

class MemoryTransport : public FilePushTransport {
 public:
  MemoryTransport(const char* bytes, size_t size, size_t piece) : mBytes(bytes), mLeft(size), mPiece(piece) {}
  int Receive(char* buffer, int size, Clock::time_point) override {
    const size_t n = std::min({mLeft, mPiece, static_cast<size_t>(size)});
    std::memcpy(buffer, mBytes, n);
    mBytes += n;
    mLeft -= n;
    return static_cast<int>(n);
  }
  bool Send(const uint8_t* data, size_t length, Clock::duration) override {
    if (mFinished) abort();  // nothing after the last answer
    mSent.append(reinterpret_cast<const char*>(data), length);
    return true;
  }
  void Finish() override { mFinished = true; }
  const std::string& Sent() const { return mSent; }

 private:
  const char* mBytes;
  size_t mLeft;
  const size_t mPiece;
  std::string mSent;
  bool mFinished = false;
};

// The number after |name| in |head|; false when there is none.
bool HeaderNumber(const std::string& head, const char* name, uint64_t* value) {
  const size_t at = head.find(name);
  if (at == std::string::npos) return false;
  *value = std::strtoull(head.c_str() + at + std::strlen(name), nullptr, 10);
  return true;
}

// The body of a 206 answer from stream offset |first|: the file's bytes, or
// its chunks, each an IV and the ciphertext of the chunk's file bytes.
bool SpanIsTheFiles(const std::string& body, uint64_t first, bool encrypted, uint32_t chunkSize) {
  if (!encrypted) {
    for (size_t i = 0; i < body.size(); ++i) {
      if (static_cast<uint8_t>(body[i]) != FileByte(first + i)) return false;
    }
    return true;
  }
  if (first % chunkSize != 0) return body.empty();  // a span from inside a chunk is refused
  const uint64_t plainPerChunk = chunkSize - kPushIvSize;
  PayloadCounterCipher cipher;
  for (size_t at = 0; at < body.size(); at += chunkSize) {
    const std::string chunk = body.substr(at, chunkSize);
    if (chunk.size() <= kPushIvSize) continue;  // cut off within the IV
    const size_t length = chunk.size() - kPushIvSize;
    std::string plain(length, '\0');
    const auto* bytes = reinterpret_cast<const uint8_t*>(chunk.data());
    if (!cipher.Encrypt(bytes, 0, bytes + kPushIvSize, length, reinterpret_cast<uint8_t*>(&plain[0]))) return false;
    const uint64_t fileOffset = (first + at) / chunkSize * plainPerChunk;
    for (size_t i = 0; i < length; ++i) {
      if (static_cast<uint8_t>(plain[i]) != FileByte(fileOffset + i)) return false;
    }
  }
  return true;
}

struct Stream {
  bool fromReceiver;
  bool encrypted;
  uint32_t chunkSize;
};

// Whether what the loop sent from |at| on is a run of answers: each a head,
// then its Content-Length bytes, only the last of them possibly cut short
// (the connection ended in it). A HEAD request's answer has no body, and
// the requests are not known here: both readings are tried (at most five
// answers, so at most 32 readings).
bool AreAnswers(const std::string& sent, size_t at, int answers, const Stream& stream) {
  if (at == sent.size()) return true;
  if (answers >= 5) return false;  // at most five requests per connection
  const size_t end = sent.find("\r\n\r\n", at);
  if (end == std::string::npos || end - at > 1024 || sent.compare(at, 9, "HTTP/1.1 ") != 0) return false;
  const std::string head = sent.substr(at, end + 4 - at);
  const int status = std::atoi(head.c_str() + 9);
  if (!stream.fromReceiver && status != 403) return false;
  uint64_t length = 0;
  if (!HeaderNumber(head, "Content-Length: ", &length)) return false;
  if (status == 206) {
    uint64_t first = 0;
    if (!HeaderNumber(head, "Content-Range: bytes ", &first)) return false;
    const size_t dash = head.find('-', head.find("Content-Range: bytes ") + 21);
    const uint64_t last = std::strtoull(head.c_str() + dash + 1, nullptr, 10);
    if (first > last || last - first + 1 != length) return false;
  }
  // Answered without a body.
  if (AreAnswers(sent, end + 4, answers + 1, stream)) return true;
  if (status == 200) return false;  // a length answer never has one
  const std::string body = sent.substr(end + 4, length);
  if (body.size() < length && end + 4 + body.size() != sent.size()) return false;
  uint64_t first = 0;
  if (status == 206 && HeaderNumber(head, "Content-Range: bytes ", &first) &&
      !SpanIsTheFiles(body, first, stream.encrypted, stream.chunkSize)) {
    return false;
  }
  return AreAnswers(sent, end + 4 + body.size(), answers + 1, stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool fromReceiver = (data[0] & 1) != 0;
  const size_t piece = 1 + (data[0] >> 1);
  const bool encrypted = (data[1] & 1) != 0;
  const uint32_t chunkSize = (data[1] & 2) ? kPushSliceSize + 40 : 48 + 4u * (data[1] >> 2);

  FileIdTable table;
  FilePushRun run;
  run.table = &table;
  run.receiver = [fromReceiver] { return fromReceiver ? kPeer : kPeer + 1; };
  run.encrypted = [encrypted] { return encrypted; };
  run.openFile = [](const std::wstring& path) -> std::unique_ptr<FilePushFile> {
    return std::make_unique<test::PatternPushFile>(std::wcstoull(path.c_str(), nullptr, 10) * 977 % 700000, FileByte);
  };
  run.chunkSize = chunkSize;
  for (int id = 0; id < 10000; id += id < 19 ? 1 : 97) table.Add(std::to_string(id), std::to_wstring(id));

  MemoryTransport transport(reinterpret_cast<const char*>(data + 2), size - 2, piece);
  ServeFilePushConnection(transport, kPeer, run);
  if (!AreAnswers(transport.Sent(), 0, 0, Stream{fromReceiver, encrypted, chunkSize})) abort();
  return 0;
}
