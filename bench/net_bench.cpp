// Throughput of TcpClient::Send for whole pictures over loopback against a
// plain blocking send loop of the same bytes to the same kind of reader.
//
//   tools/wine.sh net_bench.exe --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
//
// BM_SendPair is the figure that counts: every iteration sends the picture
// once through a raw socket and once through TcpClient::Send, one after the
// other, and reports both rates and their ratio, so the load of a busy
// machine falls on both sides alike. The clients are warmed up first: a
// queue keeps the last 30 pictures, and the first 30 blocks fault in their
// pages once per client (BM_TcpClientFirstPictures shows that cost).
//
// BM_PayloadEncrypt is an encrypted cast's cost per picture: a fresh IV and
// AES-256-CTR over the picture, through the encryptor a casting run keeps.
#include <winsock2.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "engine/net/payload_crypto.h"
#include "engine/net/tcp_client.h"

namespace {

constexpr uint16_t kVideoType = 8194;

// Accepts connections on 127.0.0.1 and reads everything, each on its own
// thread, until destroyed.
class DrainServer {
 public:
  DrainServer() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    mListen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    mAddress.sin_family = AF_INET;
    mAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof(mAddress);
    bind(mListen, reinterpret_cast<sockaddr*>(&mAddress), sizeof(mAddress));
    listen(mListen, 8);
    getsockname(mListen, reinterpret_cast<sockaddr*>(&mAddress), &len);
    mAccept = std::thread([this] { AcceptLoop(); });
  }
  ~DrainServer() {
    mRun = false;
    closesocket(mListen);
    mAccept.join();
    for (std::thread& t : mReaders) t.join();
    WSACleanup();
  }
  const sockaddr_in& address() const { return mAddress; }

 private:
  void AcceptLoop() {
    while (mRun) {
      fd_set rs;
      FD_ZERO(&rs);
      FD_SET(mListen, &rs);
      timeval tv{0, 100000};
      if (select(0, &rs, nullptr, nullptr, &tv) <= 0) continue;
      SOCKET s = accept(mListen, nullptr, nullptr);
      if (s == INVALID_SOCKET) continue;
      mReaders.emplace_back([this, s] {
        std::vector<char> buf(1 << 20);
        while (mRun) {
          fd_set rs;
          FD_ZERO(&rs);
          FD_SET(s, &rs);
          timeval tv{0, 100000};
          if (select(0, &rs, nullptr, nullptr, &tv) <= 0) continue;
          if (recv(s, buf.data(), static_cast<int>(buf.size()), 0) <= 0) break;
        }
        closesocket(s);
      });
    }
  }

  SOCKET mListen = INVALID_SOCKET;
  sockaddr_in mAddress{};
  std::atomic<bool> mRun{true};
  std::thread mAccept;
  std::vector<std::thread> mReaders;
};

DrainServer& Server() {
  static DrainServer server;
  return server;
}

std::vector<char> Picture(size_t n) {
  std::vector<char> p(n);
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<char>(i * 31);
  return p;
}

std::unique_ptr<TcpClient> ConnectedClient() {
  auto client = std::make_unique<TcpClient>();
  TcpClient::Timing t;
  t.maxReceiveFailures = 1 << 30;  // the drain never talks back
  client->SetTiming(t);
  if (!client->ConnectTo(Server().address())) return nullptr;
  return client;
}

// Send queues the picture and returns; the connection's I/O thread writes
// it. A picture counts as sent once the queue is empty again, as the raw
// side's blocking send returns once the kernel has its bytes.
bool SendWhole(TcpClient& client, const std::vector<char>& picture) {
  if (client.Send(kVideoType, picture.data(), static_cast<int>(picture.size())) < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (client.QueuedBytes() > 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// One connected client per picture size for the whole run, as the program
// keeps one client for a whole session, with its history already full.
TcpClient* WarmClient(const std::vector<char>& picture) {
  static std::map<size_t, std::unique_ptr<TcpClient>> clients;
  std::unique_ptr<TcpClient>& client = clients[picture.size()];
  if (!client) {
    client = ConnectedClient();
    if (!client) return nullptr;
    for (size_t i = 0; i <= PacketQueue::kHistoryLimit; ++i) {
      if (!SendWhole(*client, picture)) return nullptr;
    }
  }
  return client.get();
}

class RawSender {
 public:
  RawSender() {
    Server();
    mSocket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (connect(mSocket, reinterpret_cast<const sockaddr*>(&Server().address()),
                sizeof(sockaddr_in)) != 0) {
      closesocket(mSocket);
      mSocket = INVALID_SOCKET;
    }
  }
  ~RawSender() {
    if (mSocket != INVALID_SOCKET) closesocket(mSocket);
  }
  bool ok() const { return mSocket != INVALID_SOCKET; }
  bool Send(const std::vector<char>& picture) {
    size_t done = 0;
    while (done < picture.size()) {
      const int n = send(mSocket, picture.data() + done,
                         static_cast<int>(picture.size() - done), 0);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  SOCKET mSocket = INVALID_SOCKET;
};

void BM_SendPair(benchmark::State& state) {
  const std::vector<char> picture = Picture(static_cast<size_t>(state.range(0)));
  TcpClient* client = WarmClient(picture);
  RawSender raw;
  if (!client || !raw.ok()) {
    state.SkipWithError("connect failed");
    return;
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration rawTime{};
  Clock::duration clientTime{};
  bool rawFirst = true;
  for (auto _ : state) {
    // The order alternates, so whichever goes second does not always find
    // its reader done with the other connection's bytes.
    for (int side = 0; side < 2; ++side) {
      const bool doRaw = (side == 0) == rawFirst;
      const Clock::time_point t0 = Clock::now();
      const bool ok =
          doRaw ? raw.Send(picture) : SendWhole(*client, picture);
      (doRaw ? rawTime : clientTime) += Clock::now() - t0;
      if (!ok) {
        state.SkipWithError(doRaw ? "raw send failed" : "client send failed");
        break;
      }
    }
    if (state.error_occurred()) break;
    rawFirst = !rawFirst;
  }
  const double megabytes = static_cast<double>(state.iterations()) * picture.size() / 1e6;
  const double rawSeconds = std::chrono::duration<double>(rawTime).count();
  const double clientSeconds = std::chrono::duration<double>(clientTime).count();
  if (rawSeconds > 0 && clientSeconds > 0) {
    state.counters["raw_MBps"] = megabytes / rawSeconds;
    state.counters["client_MBps"] = megabytes / clientSeconds;
    state.counters["client_vs_raw"] = rawSeconds / clientSeconds;
  }
  state.SetBytesProcessed(state.iterations() * 2 * static_cast<int64_t>(picture.size()));
}

void BM_TcpClientSend(benchmark::State& state) {
  const std::vector<char> picture = Picture(static_cast<size_t>(state.range(0)));
  TcpClient* client = WarmClient(picture);
  if (!client) {
    state.SkipWithError("connect failed");
    return;
  }
  for (auto _ : state) {
    if (!SendWhole(*client, picture)) {
      state.SkipWithError("send failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(picture.size()));
}

void BM_RawBlockingSend(benchmark::State& state) {
  const std::vector<char> picture = Picture(static_cast<size_t>(state.range(0)));
  RawSender raw;
  if (!raw.ok()) {
    state.SkipWithError("connect failed");
    return;
  }
  for (auto _ : state) {
    if (!raw.Send(picture)) {
      state.SkipWithError("send failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(picture.size()));
}

// A new client's first 30 pictures: each one fills a fresh block of the
// history (connect included in the time).
void BM_TcpClientFirstPictures(benchmark::State& state) {
  const std::vector<char> picture = Picture(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::unique_ptr<TcpClient> client = ConnectedClient();
    if (!client) {
      state.SkipWithError("connect failed");
      break;
    }
    bool sent = true;
    for (size_t i = 0; i < PacketQueue::kHistoryLimit && sent; ++i) sent = SendWhole(*client, picture);
    client->Close(true);
    if (!sent) {
      state.SkipWithError("send failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * PacketQueue::kHistoryLimit *
                          static_cast<int64_t>(picture.size()));
}

void BM_PayloadEncrypt(benchmark::State& state) {
  const std::vector<char> picture = Picture(static_cast<size_t>(state.range(0)));
  PayloadEncryptor encryptor;
  for (auto _ : state) {
    const uint8_t* out = nullptr;
    if (encryptor.Encrypt(reinterpret_cast<const uint8_t*>(picture.data()),
                          static_cast<int>(picture.size()), &out) < 0) {
      state.SkipWithError("encrypt failed");
      break;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(picture.size()));
}

BENCHMARK(BM_SendPair)->Arg(1 << 20)->Arg(100 * 1024)->UseRealTime();
BENCHMARK(BM_TcpClientSend)->Arg(1 << 20)->Arg(100 * 1024)->UseRealTime();
BENCHMARK(BM_RawBlockingSend)->Arg(1 << 20)->Arg(100 * 1024)->UseRealTime();
BENCHMARK(BM_TcpClientFirstPictures)->Arg(1 << 20)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PayloadEncrypt)->Arg(1 << 20)->Arg(100 * 1024);

}  // namespace

BENCHMARK_MAIN();
