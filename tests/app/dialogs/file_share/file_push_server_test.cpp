// The file-push server against a real HTTP client on loopback: lengths,
// ranges, the encrypted chunk stream (decrypted here with OpenSSL), errors
// and the server's start and stop.
#include <httplib.h>

#include <ws2tcpip.h>
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/dialogs/file_push_server.h"
#include "base/app_config.h"
#include "base/daily_log.h"
#include "engine/net/socket_wait.h"
#include "tests/app/dialogs/file_share/file_share_test_util.h"
#include "tests/support/log_capture.h"

namespace {

using fstest::Bytes;
using fstest::KeptConnection;

constexpr uint32_t kSmallChunk = 64;  // 48 file bytes per encrypted chunk
constexpr uint32_t kSmallPlain = kSmallChunk - kPushIvSize;

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Splits an encrypted stream into its chunks and decrypts each.
bool DecryptStream(const std::string& stream, uint32_t chunkSize, Bytes* plain, int* chunks) {
  plain->clear();
  *chunks = 0;
  for (size_t at = 0; at < stream.size(); at += chunkSize) {
    Bytes chunk = AsBytes(stream.substr(at, chunkSize));
    Bytes part;
    if (!fstest::DecryptChunk(chunk, &part)) return false;
    plain->insert(plain->end(), part.begin(), part.end());
    ++*chunks;
  }
  return true;
}

// Raw request with "Connection: close": everything the server wrote.
std::string RawGet(int port, const std::string& path) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
    DWORD timeout = 10000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    send(s, request.data(), static_cast<int>(request.size()), 0);
    char buffer[4096];
    int got;
    while ((got = recv(s, buffer, sizeof(buffer), 0)) > 0) reply.append(buffer, got);
  }
  closesocket(s);
  return reply;
}

// The process's memory in use: its working set, which both systems report
// (Wine leaves the private usage at 0).
uint64_t MemoryInUse() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  return counters.WorkingSetSize;
}

// A receiver's connection with a small receive buffer that reads an answer
// at its own pace; a slow one leaves the server's sends waiting.
class SlowReader {
 public:
  SlowReader(int port, const std::string& request) : mSocket(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {
    int buffer = 16 * 1024;
    setsockopt(mSocket.Get(), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&buffer), sizeof(buffer));
    DWORD timeout = 20000;
    setsockopt(mSocket.Get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    mConnected = connect(mSocket.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
                 send(mSocket.Get(), request.data(), static_cast<int>(request.size()), 0) ==
                     static_cast<int>(request.size());
  }
  bool Connected() const { return mConnected; }
  // Up to |limit| bytes; 0 once the server has ended the connection (or
  // after 20 s of silence).
  size_t Read(size_t limit) {
    char buffer[64 * 1024];
    const int got = recv(mSocket.Get(), buffer, static_cast<int>(std::min(limit, sizeof(buffer))), 0);
    return got > 0 ? static_cast<size_t>(got) : 0;
  }

 private:
  SocketHandle mSocket;
  bool mConnected = false;
};

std::string RangeRequest(const std::string& id, const std::string& range) {
  return "GET /" + id + " HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: " + range + "\r\nConnection: close\r\n\r\n";
}

class FilePushServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
  void TearDown() override {
    mServer.reset();
    WSACleanup();
  }
  void StartServer(uint32_t chunkSize) {
    mServer = std::make_unique<FilePushServer>(
        &mTable, [this] { return mReceiver.load(); }, [this] { return mEncrypted.load(); }, chunkSize);
    ASSERT_TRUE(mServer->Start("127.0.0.1", 0));
    ASSERT_GT(mServer->Port(), 0);
  }
  httplib::Result GetRange(const std::string& path, const std::string& range) {
    httplib::Client client("127.0.0.1", mServer->Port());
    client.set_read_timeout(30, 0);
    return client.Get(path.c_str(), {{"Range", range}});
  }

  fstest::TempFolder mFolder;
  FileIdTable mTable;
  std::atomic<bool> mEncrypted{false};
  // The connected receiver: this host's loopback address.
  std::atomic<uint32_t> mReceiver{htonl(INADDR_LOOPBACK)};
  std::unique_ptr<FilePushServer> mServer;
};

TEST(FilePushServerLength, ServedLengthPerChunk) {
  const uint32_t w = kPushChunkSize;
  const uint64_t p = w - 16;
  EXPECT_EQ(ServedStreamLength(0, true, w), 0u);
  EXPECT_EQ(ServedStreamLength(0, false, w), 0u);
  EXPECT_EQ(ServedStreamLength(p, true, w), p + 16);
  EXPECT_EQ(ServedStreamLength(p + 1, true, w), p + 33);
  EXPECT_EQ(ServedStreamLength(p + 1, false, w), p + 1);
  EXPECT_EQ(ServedStreamLength(120ull << 20, true, w), (120ull << 20) + 48);
}

// Whole stream from offset 0 for sizes around the chunk boundary, both ways.
TEST_F(FilePushServerTest, OpenRangeServesWholeStream) {
  StartServer(kSmallChunk);
  const size_t sizes[] = {1, kSmallPlain - 1, kSmallPlain, kSmallPlain + 1, 3 * kSmallPlain + 5, 1000};
  int id = 100;
  for (bool encrypted : {false, true}) {
    mEncrypted = encrypted;
    for (size_t size : sizes) {
      SCOPED_TRACE(testing::Message() << "size " << size << " encrypted " << encrypted);
      Bytes content = fstest::Pattern(size, static_cast<uint32_t>(size));
      const std::string idText = std::to_string(id++);
      mTable.Add(idText, mFolder.Write(L"f" + std::wstring(idText.begin(), idText.end()), content));
      auto res = GetRange("/" + idText, "bytes=0-");
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 206);
      EXPECT_EQ(res->get_header_value("Content-Type"), "application/octet-stream");
      const uint64_t served = ServedStreamLength(size, encrypted, kSmallChunk);
      ASSERT_EQ(res->body.size(), served);
      if (!encrypted) {
        EXPECT_EQ(res->body, AsString(content));
        continue;
      }
      Bytes plain;
      int chunks = 0;
      ASSERT_TRUE(DecryptStream(res->body, kSmallChunk, &plain, &chunks));
      EXPECT_EQ(plain, content);
      EXPECT_EQ(chunks, static_cast<int>((size + kSmallPlain - 1) / kSmallPlain));
    }
  }
}

TEST_F(FilePushServerTest, GetWithoutRangeGivesLengthOnly) {
  StartServer(kSmallChunk);
  mTable.Add("7", mFolder.Write(L"a.bin", fstest::Pattern(100)));
  for (bool encrypted : {false, true}) {
    mEncrypted = encrypted;
    const std::string reply = RawGet(mServer->Port(), "/7");
    SCOPED_TRACE(reply);
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    const std::string length = std::to_string(ServedStreamLength(100, encrypted, kSmallChunk));
    EXPECT_NE(reply.find("Content-Length: " + length + "\r\n"), std::string::npos);
    const size_t end = reply.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(reply.size(), end + 4) << "no body follows the headers";
  }
}

TEST_F(FilePushServerTest, EmptyFileHasLengthZeroEitherWay) {
  StartServer(kSmallChunk);
  mTable.Add("1", mFolder.Write(L"empty.txt", {}));
  for (bool encrypted : {false, true}) {
    mEncrypted = encrypted;
    auto res = GetRange("/1", "bytes=0-");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Length"), "0");
    EXPECT_TRUE(res->body.empty());
  }
}

TEST_F(FilePushServerTest, UnknownOrDeletedFileAnswersErrorPage) {
  StartServer(kSmallChunk);
  const std::wstring path = mFolder.Write(L"gone.txt", fstest::Pattern(10));
  mTable.Add("5", path);
  DeleteFileW(path.c_str());
  for (const char* target : {"/5", "/6", "/"}) {
    SCOPED_TRACE(target);
    auto res = GetRange(target, "bytes=0-");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    EXPECT_EQ(res->body, "<p>Error Status: <span style='color:red;'>404</span></p>");
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html");
  }
}

// A bounded span never gets more bytes than it asked for, and the
// connection stays usable for the next request.
TEST_F(FilePushServerTest, BoundedRangesAreExact) {
  StartServer(kSmallChunk);
  Bytes content = fstest::Pattern(500, 3);
  mTable.Add("9", mFolder.Write(L"r.bin", content));
  httplib::Client client("127.0.0.1", mServer->Port());
  client.set_keep_alive(true);
  struct Case {
    size_t first, last;
  } cases[] = {{0, 9}, {5, 20}, {64, 64}, {100, 499}, {490, 499}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << "-" << c.last);
    auto res = client.Get("/9", {{"Range", "bytes=" + std::to_string(c.first) + "-" + std::to_string(c.last)}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 206);
    EXPECT_EQ(res->body, AsString(Bytes(content.begin() + c.first, content.begin() + c.last + 1)));
  }
  // Encrypted: the first ten bytes of chunk 0 are the first ten of its IV;
  // a span from a chunk boundary decrypts to the file bytes of that chunk.
  mEncrypted = true;
  auto head = client.Get("/9", {{"Range", "bytes=0-9"}});
  ASSERT_TRUE(head);
  EXPECT_EQ(head->body.size(), 10u);
  auto second = client.Get("/9", {{"Range", "bytes=64-127"}});
  ASSERT_TRUE(second);
  Bytes plain;
  ASSERT_TRUE(fstest::DecryptChunk(AsBytes(second->body), &plain));
  EXPECT_EQ(plain, Bytes(content.begin() + kSmallPlain, content.begin() + 2 * kSmallPlain));
}

TEST_F(FilePushServerTest, EncryptedSpanFromChunkBoundaryDecrypts) {
  StartServer(kSmallChunk);
  mEncrypted = true;
  Bytes content = fstest::Pattern(200, 4);
  mTable.Add("3", mFolder.Write(L"b.bin", content));
  auto res = GetRange("/3", "bytes=128-");
  ASSERT_TRUE(res);
  Bytes plain;
  int chunks = 0;
  ASSERT_TRUE(DecryptStream(res->body, kSmallChunk, &plain, &chunks));
  EXPECT_EQ(plain, Bytes(content.begin() + 2 * kSmallPlain, content.end()));
  EXPECT_EQ(chunks, 3);
}

// A span from inside an encrypted chunk would need an IV that was never
// sent: refused with 416 and the stream's length before any byte, for GET
// and HEAD alike, and the kept connection serves the next request.
TEST_F(FilePushServerTest, EncryptedSpanFromInsideChunkIsRefusedBeforeAnyByte) {
  StartServer(kSmallChunk);
  mEncrypted = true;
  Bytes content = fstest::Pattern(200, 5);
  mTable.Add("4", mFolder.Write(L"c.bin", content));
  const std::string served = std::to_string(ServedStreamLength(200, true, kSmallChunk));
  KeptConnection kept(mServer->Port());
  for (const char* range : {"bytes=10-", "bytes=65-70", "bytes=-10"}) {
    for (const char* method : {"GET", "HEAD"}) {
      SCOPED_TRACE(testing::Message() << method << " " << range);
      const bool get = method[0] == 'G';
      // A HEAD answer has a length but no body: read to the close.
      const std::string request = std::string(method) + " /4 HTTP/1.1\r\nHost: x\r\nRange: " + range +
                                  (get ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n");
      const std::string reply = get ? kept.Exchange(request) : KeptConnection(mServer->Port()).Exchange(request);
      EXPECT_EQ(reply.rfind("HTTP/1.1 416 Range Not Satisfiable\r\n", 0), 0u) << reply.substr(0, 200);
      EXPECT_NE(reply.find("Content-Range: bytes */" + served + "\r\n"), std::string::npos) << reply.substr(0, 200);
      EXPECT_EQ(reply.find("206"), std::string::npos) << reply.substr(0, 200);
    }
  }
  // The connection was kept: a span from a chunk's start still comes.
  const std::string next = kept.Exchange("GET /4 HTTP/1.1\r\nHost: x\r\nRange: bytes=64-127\r\n\r\n");
  EXPECT_EQ(next.rfind("HTTP/1.1 206", 0), 0u) << next.substr(0, 200);
}

TEST_F(FilePushServerTest, EveryChunkGetsAFreshIv) {
  StartServer(kSmallChunk);
  mEncrypted = true;
  Bytes content = fstest::Pattern(40, 6);
  mTable.Add("8", mFolder.Write(L"d.bin", content));
  auto a = GetRange("/8", "bytes=0-");
  auto b = GetRange("/8", "bytes=0-");
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  ASSERT_EQ(a->body.size(), 56u);
  EXPECT_NE(a->body.substr(0, 16), b->body.substr(0, 16));
  EXPECT_NE(a->body, b->body);
  Bytes plainA, plainB;
  ASSERT_TRUE(fstest::DecryptChunk(AsBytes(a->body), &plainA));
  ASSERT_TRUE(fstest::DecryptChunk(AsBytes(b->body), &plainB));
  EXPECT_EQ(plainA, content);
  EXPECT_EQ(plainB, content);
}

TEST_F(FilePushServerTest, ParallelDownloadsAndTableRefillDoNotMix) {
  StartServer(kSmallChunk);
  mEncrypted = true;
  Bytes one = fstest::Pattern(3000, 7), two = fstest::Pattern(2000, 8);
  mTable.Add("11", mFolder.Write(L"one.bin", one));
  mTable.Add("22", mFolder.Write(L"two.bin", two));
  std::atomic<bool> refill{true};
  std::thread refiller([&] {
    // Lookups of other ids while the UI side refills the table.
    for (int i = 0; i < 200 && refill; ++i) mTable.Add("x" + std::to_string(i), L"nowhere");
  });
  Bytes gotOne, gotTwo;
  std::thread a([&] {
    auto res = GetRange("/11", "bytes=0-");
    int n = 0;
    if (res) DecryptStream(res->body, kSmallChunk, &gotOne, &n);
  });
  std::thread b([&] {
    auto res = GetRange("/22", "bytes=0-");
    int n = 0;
    if (res) DecryptStream(res->body, kSmallChunk, &gotTwo, &n);
  });
  a.join();
  b.join();
  refill = false;
  refiller.join();
  EXPECT_EQ(gotOne, one);
  EXPECT_EQ(gotTwo, two);
}

TEST_F(FilePushServerTest, StopsRestartsAndRefusesATakenPort) {
  StartServer(kSmallChunk);
  const int port = mServer->Port();
  FilePushServer other(&mTable, [] { return htonl(INADDR_LOOPBACK); }, [] { return false; }, kSmallChunk);
  EXPECT_FALSE(other.Start("127.0.0.1", port));
  EXPECT_FALSE(other.IsListening());
  other.Stop();  // nothing started: harmless

  mServer->Stop();
  EXPECT_FALSE(mServer->IsListening());
  mTable.Add("2", mFolder.Write(L"e.bin", fstest::Pattern(30)));
  ASSERT_TRUE(mServer->Start("127.0.0.1", 0));
  auto res = GetRange("/2", "bytes=0-");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body.size(), 30u);
  // Stopped straight after starting: the accept loop still ends.
  mServer->Stop();
  ASSERT_TRUE(mServer->Start("127.0.0.1", 0));
  mServer->Stop();
  EXPECT_FALSE(mServer->IsListening());
}

// A receiver that keeps its connection open after a reply holds a
// connection in its wait for the next request for seconds; the window's
// close must not wait for it.
TEST_F(FilePushServerTest, StopDoesNotWaitForAnIdleKeptConnection) {
  mTable.Add("1", mFolder.Write(L"k.bin", fstest::Pattern(40)));
  StartServer(kSmallChunk);
  KeptConnection kept(mServer->Port());
  ASSERT_NE(kept.Exchange("GET /1 HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=0-9\r\n\r\n").find("206"),
            std::string::npos);
  // The connection stays open and idle: it waits for a next request.
  const ULONGLONG before = GetTickCount64();
  mServer->Stop();
  const ULONGLONG took = GetTickCount64() - before;
  EXPECT_LT(took, 2500u) << "an idle connection waits 5 s for its next request";
  EXPECT_FALSE(mServer->IsListening());
}

// Stop ends the run's kept connections as well: nothing of the run is left
// to outlive it, and the server comes back at once.
TEST_F(FilePushServerTest, StopEndsKeptConnectionsAndTheServerComesBackAtOnce) {
  mTable.Add("1", mFolder.Write(L"k.bin", fstest::Pattern(40)));
  StartServer(kSmallChunk);
  {
    KeptConnection kept(mServer->Port());
    ASSERT_NE(kept.Exchange("GET /1 HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=0-9\r\n\r\n").find("206"),
              std::string::npos);
    mServer->Stop();
    EXPECT_FALSE(mServer->IsListening());
    ASSERT_TRUE(mServer->Start("127.0.0.1", 0)) << "a run of the stopped server was left";
  }
  auto res = GetRange("/1", "bytes=0-");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body.size(), 40u);
}

// A run that outlives Stop does no more work: a request that still reaches
// it on its kept connection gets no file (its table, its files and the
// program's state are not read after Stop, nor after the program's exit).
TEST_F(FilePushServerTest, ARunThatOutlivesStopServesNothingMore) {
  mTable.Add("1", mFolder.Write(L"k.bin", fstest::Pattern(40)));
  StartServer(kSmallChunk);
  KeptConnection kept(mServer->Port());
  const std::string request = "GET /1 HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=0-9\r\n\r\n";
  ASSERT_NE(kept.Exchange(request).find("206"), std::string::npos);
  mServer->Stop();
  const std::string late = kept.Exchange(request);
  EXPECT_EQ(late.find("206"), std::string::npos) << late;
  EXPECT_EQ(late.find(AsString(fstest::Pattern(10))), std::string::npos);
}

// Stop runs on the UI thread: work a request has begun (a 50 MiB chunk read
// and encrypted takes a while; here the receiver lookup, held by the test)
// does not hold it past Stop's bound. The run finishes that work on its
// own, no later run starts while it does, and afterwards the server starts
// again.
TEST_F(FilePushServerTest, StopDoesNotWaitForWorkARequestBegan) {
  mTable.Add("1", mFolder.Write(L"k.bin", fstest::Pattern(40)));
  const auto entered = std::shared_ptr<void>(CreateEventW(nullptr, TRUE, FALSE, nullptr), CloseHandle);
  const auto release = std::shared_ptr<void>(CreateEventW(nullptr, TRUE, FALSE, nullptr), CloseHandle);
  mServer = std::make_unique<FilePushServer>(&mTable, [entered, release] {
    SetEvent(entered.get());
    WaitForSingleObject(release.get(), 10000);  // bounded: a fault fails, not hangs
    return htonl(INADDR_LOOPBACK);
  }, [] { return false; }, kSmallChunk);
  ASSERT_TRUE(mServer->Start("127.0.0.1", 0));
  const int port = mServer->Port();
  std::string late;
  std::thread client([port, &late] {
    late = KeptConnection(port).Exchange("GET /1 HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=0-\r\n\r\n");
  });
  ASSERT_EQ(WaitForSingleObject(entered.get(), 10000), WAIT_OBJECT_0);

  const ULONGLONG before = GetTickCount64();
  mServer->Stop();
  const ULONGLONG took = GetTickCount64() - before;
  EXPECT_LT(took, 2500u) << "Stop waited for the request's work";
  EXPECT_FALSE(mServer->IsListening());
  // The port is free at once, whatever the stopped run still does.
  const std::string refused = KeptConnection(port).Exchange("GET /1 HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(refused, "(not connected)") << "the stopped run still listens on its port";
  EXPECT_FALSE(mServer->Start("127.0.0.1", 0)) << "a second run while the stopped one still works";

  SetEvent(release.get());
  client.join();
  EXPECT_EQ(late.find(AsString(fstest::Pattern(40))), std::string::npos) << "a stopped run served the file";
  EXPECT_TRUE(fstest::WaitFor([this] { return mServer->Start("127.0.0.1", 0); }))
      << "the stopped run did not end by itself";
}

// Only the connected receiver may fetch: the port is open on every address,
// so another peer (here 127.0.0.2) is refused, and with no receiver
// connected nobody gets a file.
TEST_F(FilePushServerTest, OnlyTheConnectedReceiverMayFetch) {
  const Bytes content = fstest::Pattern(30);
  mTable.Add("5", mFolder.Write(L"r.bin", content));
  StartServer(kSmallChunk);
  const std::string request = "GET /5 HTTP/1.1\r\nHost: x\r\nRange: bytes=0-\r\nConnection: close\r\n\r\n";
  const std::string other = KeptConnection(mServer->Port(), "127.0.0.2").Exchange(request);
  EXPECT_NE(other.find("403"), std::string::npos) << other;
  EXPECT_EQ(other.find(AsString(content)), std::string::npos);
  const std::string own = KeptConnection(mServer->Port()).Exchange(request);
  EXPECT_NE(own.find("206"), std::string::npos) << own;
  EXPECT_NE(own.find(AsString(content)), std::string::npos);

  mReceiver = 0;  // disconnected
  const std::string none = KeptConnection(mServer->Port()).Exchange(request);
  EXPECT_NE(none.find("403"), std::string::npos) << none;
  EXPECT_EQ(none.find(AsString(content)), std::string::npos);
}

// Oversized requests, as a stranger on the LAN may send them: an 8,000-
// character path and an 8 KB Range header, from another address and from
// the receiver's. Each gets an answer (403 to the stranger, a refusal or 416
// to the receiver), and the server still serves the receiver afterwards.
TEST_F(FilePushServerTest, OversizedRequestsAreAnsweredAndTheServerLives) {
  const Bytes content = fstest::Pattern(30);
  mTable.Add("5", mFolder.Write(L"r.bin", content));
  StartServer(kSmallChunk);
  std::string ranges = "bytes=0-1";
  while (ranges.size() < 8192 - 16) ranges += ",0-1";
  const std::string longPath = "GET /" + std::string(7999, '5') + " HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string longRange = "GET /5 HTTP/1.1\r\nHost: x\r\nRange: " + ranges + "\r\n\r\n";
  struct Case {
    const char* from;
    const std::string& request;
    bool stranger;
  } cases[] = {{"127.0.0.2", longPath, true}, {"127.0.0.2", longRange, true},
               {"127.0.0.1", longPath, false}, {"127.0.0.1", longRange, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << ", request of " << c.request.size() << " bytes");
    // Twice each: a lost worker shows as silence on a later request.
    for (int round = 0; round < 2; ++round) {
      const std::string reply = KeptConnection(mServer->Port(), c.from).Exchange(c.request);
      ASSERT_EQ(reply.rfind("HTTP/1.1 4", 0), 0u) << "no answer: " << reply.substr(0, 200);
      if (c.stranger) {
        EXPECT_EQ(reply.rfind("HTTP/1.1 403", 0), 0u) << reply.substr(0, 200);
      }
      EXPECT_EQ(reply.find(AsString(content)), std::string::npos);
    }
  }
  const std::string own = KeptConnection(mServer->Port()).Exchange(
      "GET /5 HTTP/1.1\r\nHost: x\r\nRange: bytes=0-\r\nConnection: close\r\n\r\n");
  EXPECT_NE(own.find("206"), std::string::npos) << own;
  EXPECT_NE(own.find(AsString(content)), std::string::npos);
}

// A peer that sends its head a byte at a time, as steadily as it likes,
// holds its connection (one of the few the server serves at once) no
// longer than a head may take: 5 s.
TEST_F(FilePushServerTest, AHeadSentByteByByteIsCutOff) {
  StartServer(kSmallChunk);
  SocketHandle s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(mServer->Port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(s.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  const std::string head = "GET /5 HTTP/1.1\r\nX-Slow: " + std::string(100, 'a');  // never ends
  const ULONGLONG start = GetTickCount64();
  bool closed = false;
  for (size_t i = 0; i < head.size() && !closed && GetTickCount64() - start < 9000; ++i) {
    send(s.Get(), &head[i], 1, 0);
    // Readable within 250 ms only once the server has ended the connection.
    closed = WaitForSocket(s.Get(), false, std::chrono::steady_clock::now() + std::chrono::milliseconds(250),
                           nullptr) != SocketWait::kTimedOut;
  }
  const ULONGLONG took = GetTickCount64() - start;
  EXPECT_TRUE(closed) << "still open after " << took << " ms";
  EXPECT_LT(took, 8000u);
}

// Peers other than the receiver get at most half of the connections the
// server serves at once: however many a stranger holds open, the
// receiver's fetch that comes after them finds room.
TEST_F(FilePushServerTest, StrangersCannotTakeEveryConnection) {
  const Bytes content = fstest::Pattern(30);
  mTable.Add("5", mFolder.Write(L"r.bin", content));
  StartServer(kSmallChunk);
  std::vector<std::unique_ptr<KeptConnection>> strangers;
  for (int i = 0; i < 20; ++i) strangers.push_back(std::make_unique<KeptConnection>(mServer->Port(), "127.0.0.2"));
  const std::string own = KeptConnection(mServer->Port()).Exchange(
      "GET /5 HTTP/1.1\r\nHost: x\r\nRange: bytes=0-\r\nConnection: close\r\n\r\n");
  EXPECT_NE(own.find("206"), std::string::npos) << own;
  EXPECT_NE(own.find(AsString(content)), std::string::npos);
}

// With the real 50 MiB chunks, a run keeps no chunk's memory between
// transfers: not while a receiver's kept connection holds it open, nor
// after Stop while that connection still holds it.
TEST_F(FilePushServerTest, AnIdleRunHoldsNoChunkMemory) {
  mTable.Add("1", mFolder.Write(L"small.bin", fstest::Pattern(4096)));
  StartServer(kPushChunkSize);
  const uint64_t before = MemoryInUse();
  KeptConnection kept(mServer->Port());
  ASSERT_NE(kept.Exchange("GET /1 HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=0-\r\n\r\n").find("206"),
            std::string::npos);
  constexpr uint64_t kMargin = 16u << 20;  // far below one chunk
  EXPECT_LT(MemoryInUse(), before + kMargin);
  mServer->Stop();
  EXPECT_LT(MemoryInUse(), before + kMargin);
}

// The program's chunk size: a file one byte longer than a chunk's plaintext
// goes out as a full chunk and one of 17 bytes.
TEST_F(FilePushServerTest, RealChunkSizeSplitsAfterFiftyMebibytes) {
  StartServer(kPushChunkSize);
  mEncrypted = true;
  const size_t plain = kPushChunkSize - 16;
  Bytes content = fstest::Pattern(plain + 1, 9);
  mTable.Add("42", mFolder.Write(L"big.bin", content));
  // Read in large pieces: an HTTP client's small reads made this stream of
  // 50 MiB take minutes on a loaded machine.
  const std::string answer = KeptConnection(mServer->Port()).Exchange(RangeRequest("42", "bytes=0-"));
  ASSERT_EQ(answer.compare(0, 12, "HTTP/1.1 206"), 0) << answer.substr(0, 200);
  const size_t headEnd = answer.find("\r\n\r\n");
  ASSERT_NE(headEnd, std::string::npos);
  const std::string body = answer.substr(headEnd + 4);
  ASSERT_EQ(body.size(), plain + 33);
  Bytes decrypted;
  int chunks = 0;
  ASSERT_TRUE(DecryptStream(body, kPushChunkSize, &decrypted, &chunks));
  EXPECT_EQ(chunks, 2);
  EXPECT_TRUE(decrypted == content);
}

// One receiver that drains slowly (weak Wi-Fi) holds up nobody else: while
// its transfer waits on it, another connection's answer comes at once, and
// a stop ends both at once as well.
TEST_F(FilePushServerTest, ASlowReceiverHoldsUpNoOtherTransfer) {
  mTable.Add("1", mFolder.Write(L"big.bin", fstest::Pattern(32u << 20, 11)));
  const Bytes small = fstest::Pattern(100, 12);
  mTable.Add("2", mFolder.Write(L"small.bin", small));
  StartServer(kPushChunkSize);
  SlowReader slow(mServer->Port(), RangeRequest("1", "bytes=0-"));
  ASSERT_TRUE(slow.Connected());
  ASSERT_GT(slow.Read(1024), 0u);  // its transfer runs, then waits on it

  const ULONGLONG before = GetTickCount64();
  const std::string other = KeptConnection(mServer->Port()).Exchange(RangeRequest("2", "bytes=0-"));
  const ULONGLONG took = GetTickCount64() - before;
  EXPECT_NE(other.find(AsString(small)), std::string::npos) << other.substr(0, 200);
  EXPECT_LT(took, 2000u) << "an answer waited on another connection's transfer";
  const ULONGLONG stopStart = GetTickCount64();
  mServer->Stop();
  EXPECT_LT(GetTickCount64() - stopStart, 1000u);
}

// A transfer holds a few slices of memory, not a chunk: with the real
// 50 MiB chunks, encrypted, the process's memory stays far below one chunk
// all through a stream of more than one chunk.
TEST_F(FilePushServerTest, ATransferHoldsAFewSlicesOfMemory) {
  const size_t size = (60u << 20) + 5;
  mTable.Add("1", mFolder.Write(L"big.bin", fstest::Pattern(size, 13)));
  StartServer(kPushChunkSize);
  mEncrypted = true;
  const uint64_t before = MemoryInUse();
  uint64_t most = before;
  SlowReader reader(mServer->Port(), RangeRequest("1", "bytes=0-"));
  ASSERT_TRUE(reader.Connected());
  uint64_t got = 0;
  for (size_t n; (n = reader.Read(64 * 1024)) > 0;) {
    got += n;
    if (got % (1u << 20) < n) most = std::max(most, MemoryInUse());
  }
  EXPECT_GT(got, ServedStreamLength(size, true, kPushChunkSize)) << "the stream did not all come";
  EXPECT_LT(most, before + (16u << 20)) << "peak " << (most - before) / 1024 << " KiB over the start";
}

// A receiver that stops taking bytes has its answer cut off once it has
// taken nothing for the wait without progress (5 s): reading on after a
// longer pause, it finds the connection ended, not the rest of the file.
TEST_F(FilePushServerTest, AnAnswerTheReceiverStopsTakingIsCutOff) {
  const size_t size = 32u << 20;
  mTable.Add("1", mFolder.Write(L"big.bin", fstest::Pattern(size, 14)));
  StartServer(kSmallChunk);
  SlowReader reader(mServer->Port(), RangeRequest("1", "bytes=0-"));
  ASSERT_TRUE(reader.Connected());
  ASSERT_GT(reader.Read(32 * 1024), 0u);
  // The receiver's pause: what this test is about, not a wait for an event.
  Sleep(kPushProgressWaitMs + 2000);
  uint64_t got = 0;
  for (size_t n; (n = reader.Read(64 * 1024)) > 0;) got += n;
  EXPECT_LT(got, size / 2) << "the answer went on after the receiver took nothing for a while";
}

// Destroying the server, as the program's exit does, waits for a stopped
// run that still works to end: no transfer goes on while static destructors
// and the crypto library's clean-up run.
TEST_F(FilePushServerTest, TheExitWaitsForAStoppedRunToEnd) {
  mTable.Add("1", mFolder.Write(L"k.bin", fstest::Pattern(40)));
  const auto entered = std::shared_ptr<void>(CreateEventW(nullptr, TRUE, FALSE, nullptr), CloseHandle);
  const auto release = std::shared_ptr<void>(CreateEventW(nullptr, TRUE, FALSE, nullptr), CloseHandle);
  auto returned = std::make_shared<std::atomic<bool>>(false);
  mServer = std::make_unique<FilePushServer>(&mTable, [entered, release, returned] {
    SetEvent(entered.get());
    WaitForSingleObject(release.get(), 10000);
    *returned = true;
    return htonl(INADDR_LOOPBACK);
  }, [] { return false; }, kSmallChunk);
  ASSERT_TRUE(mServer->Start("127.0.0.1", 0));
  const int port = mServer->Port();
  std::thread client([port] { KeptConnection(port).Exchange(RangeRequest("1", "bytes=0-")); });
  ASSERT_EQ(WaitForSingleObject(entered.get(), 10000), WAIT_OBJECT_0);
  // The work in hand takes a while longer than Stop waits.
  std::thread releaser([release] {
    Sleep(1500);
    SetEvent(release.get());
  });
  mServer.reset();
  EXPECT_TRUE(returned->load()) << "the server was gone while its run still worked";
  releaser.join();
  client.join();
}

// A server whose requests' work (the receiver lookup, standing for a file
// read) takes |workMs| once entered, with a request in it.
std::unique_ptr<FilePushServer> ServerWithWorkInHand(FileIdTable* table, DWORD workMs) {
  const auto entered = std::shared_ptr<void>(CreateEventW(nullptr, TRUE, FALSE, nullptr), CloseHandle);
  auto server = std::make_unique<FilePushServer>(table, [entered, workMs] {
    SetEvent(entered.get());
    Sleep(workMs);
    return htonl(INADDR_LOOPBACK);
  }, [] { return false; }, kSmallChunk);
  if (!server->Start("127.0.0.1", 0)) return nullptr;
  const int port = server->Port();
  std::thread([port] { KeptConnection(port).Exchange(RangeRequest("1", "bytes=0-")); }).detach();
  if (WaitForSingleObject(entered.get(), 10000) != WAIT_OBJECT_0) return nullptr;
  return server;
}

std::wstring g_cleanUpMarker;

// The death test's child runs the test again from its start, with a fixture
// and a folder of its own: the parent names the marker in the environment
// the child inherits, so that it reads the file the child would write.
constexpr wchar_t kCleanUpMarkerVariable[] = L"VZ_TEST_CLEAN_UP_MARKER";

std::wstring CleanUpMarkerIn(const std::wstring& folder) {
  wchar_t inherited[MAX_PATH] = {};
  const DWORD n = GetEnvironmentVariableW(kCleanUpMarkerVariable, inherited, MAX_PATH);
  if (n > 0 && n < MAX_PATH) return inherited;  // the child: the parent's name
  const std::wstring marker = folder + L"clean-up ran";
  SetEnvironmentVariableW(kCleanUpMarkerVariable, marker.c_str());
  return marker;
}

// The program's exit with a transfer whose work outlives the exit's wait
// (run in a child process, as a death test): the process ends there, after
// a log line, so the exit's clean-up (an atexit handler here, as the crypto
// library's is) never runs under the transfer. Work that ends within the
// wait lets the exit go on, and nothing of the server runs any more.
TEST_F(FilePushServerTest, AnExitThatATransferOutlivesEndsWithoutTheCleanUp) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  mTable.Add("1", mFolder.Write(L"k.bin", fstest::Pattern(40)));
  g_cleanUpMarker = CleanUpMarkerIn(mFolder.Path());
  EXPECT_EXIT(
      {
        nbase::SetAppLogger(nbase::MakeAppLogger(std::make_shared<spdlog::sinks::stderr_sink_mt>()));
        AppConfig.logSwitch = 1;
        mServer = ServerWithWorkInHand(&mTable, 10000);
        std::atexit([] {
          CloseHandle(CreateFileW(g_cleanUpMarker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        });
        if (mServer) EndFilePushServerForExit(*mServer, 300, 7);
        std::exit(0);  // the exit goes on: atexit handlers, static destructors
      },
      ::testing::ExitedWithCode(7), "a transfer outlived the exit's wait of 300 ms");
  SetEnvironmentVariableW(kCleanUpMarkerVariable, nullptr);
  EXPECT_FALSE(fstest::FileExists(g_cleanUpMarker)) << "the exit's clean-up ran under a live transfer";

  mServer = ServerWithWorkInHand(&mTable, 200);
  ASSERT_TRUE(mServer);
  EndFilePushServerForExit(*mServer, 5000, 7);
  EXPECT_FALSE(mServer->IsListening());
  EXPECT_TRUE(mServer->Start("127.0.0.1", 0)) << "a run of the server still ran";
}

// Peers other than the receiver are refused in a few log lines a minute,
// however many requests they send: a LAN host cannot grow the day's log
// without bound. The count of those left out is logged with the next line.
TEST_F(FilePushServerTest, RefusedStrangersWriteAFewLogLines) {
  mTable.Add("5", mFolder.Write(L"r.bin", fstest::Pattern(30)));
  StartServer(kSmallChunk);
  test::LogCapture log;
  for (int i = 0; i < 40; ++i) {
    const std::string reply = KeptConnection(mServer->Port(), "127.0.0.2").Exchange(RangeRequest("5", "bytes=0-"));
    ASSERT_EQ(reply.rfind("HTTP/1.1 403", 0), 0u) << reply.substr(0, 200);
  }
  const std::string text = log.Text();
  size_t lines = 0;
  for (size_t at = 0; (at = text.find("refused, not the connected receiver", at)) != std::string::npos; ++at) ++lines;
  EXPECT_GE(lines, 1u) << text;
  EXPECT_LE(lines, 10u) << text;
}

}  // namespace
