// Throughput of TcpClient::Send for whole pictures over loopback against a
// plain blocking send loop of the same bytes to the same kind of reader.
//
//   wine net_bench.exe --benchmark_counters_tabular=true
#include <winsock2.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/net/tcp_client.h"

namespace {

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

void BM_TcpClientSend(benchmark::State& state) {
  const std::vector<char> picture = Picture(static_cast<size_t>(state.range(0)));
  TcpClient client;
  TcpClient::Timing t;
  t.maxReceiveFailures = 1 << 30;  // the drain never talks back
  client.SetTiming(t);
  if (!client.ConnectTo(Server().address())) {
    state.SkipWithError("connect failed");
    return;
  }
  for (auto _ : state) {
    if (client.Send(8194, picture.data(), static_cast<int>(picture.size())) < 0) {
      state.SkipWithError("send failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(picture.size()));
  client.Close(true);
}

void BM_RawBlockingSend(benchmark::State& state) {
  const std::vector<char> picture = Picture(static_cast<size_t>(state.range(0)));
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (connect(s, reinterpret_cast<const sockaddr*>(&Server().address()), sizeof(sockaddr_in)) != 0) {
    state.SkipWithError("connect failed");
    closesocket(s);
    return;
  }
  for (auto _ : state) {
    size_t done = 0;
    while (done < picture.size()) {
      const int n = send(s, picture.data() + done, static_cast<int>(picture.size() - done), 0);
      if (n <= 0) {
        state.SkipWithError("send failed");
        break;
      }
      done += static_cast<size_t>(n);
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(picture.size()));
  closesocket(s);
}

BENCHMARK(BM_TcpClientSend)->Arg(1 << 20)->Arg(100 * 1024)->UseRealTime();
BENCHMARK(BM_RawBlockingSend)->Arg(1 << 20)->Arg(100 * 1024)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
