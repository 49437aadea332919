#include "tests/support/scripted_http_peer.h"

#include <chrono>

namespace fake {

ScriptedHttpPeer::ScriptedHttpPeer(std::vector<Piece> answer) : mAnswer(std::move(answer)) {}

ScriptedHttpPeer::~ScriptedHttpPeer() { Stop(); }

bool ScriptedHttpPeer::Start() {
  mListen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (mListen == INVALID_SOCKET) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof(address);
  if (bind(mListen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(mListen, 4) != 0 ||
      getsockname(mListen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return false;
  }
  mPort = ntohs(address.sin_port);
  mRunning = true;
  mThread = std::thread([this] { Loop(); });
  return true;
}

void ScriptedHttpPeer::Stop() {
  mRunning = false;
  if (mThread.joinable()) mThread.join();
  if (mListen != INVALID_SOCKET) closesocket(mListen);
  mListen = INVALID_SOCKET;
}

std::string ScriptedHttpPeer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(mPort); }

std::string ScriptedHttpPeer::LastRequest() const {
  std::lock_guard<std::mutex> lock(mLock);
  return mLastRequest;
}

std::vector<ScriptedHttpPeer::Piece> ScriptedHttpPeer::Answer(int status, const std::string& body) {
  return {{"HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body,
           0}};
}

bool ScriptedHttpPeer::Pause(int ms) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (mRunning && std::chrono::steady_clock::now() < end) Sleep(5);
  return mRunning;
}

void ScriptedHttpPeer::Loop() {
  while (mRunning) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(mListen, &ready);
    timeval tv{0, 20000};
    if (select(0, &ready, nullptr, nullptr, &tv) <= 0) continue;
    SOCKET client = accept(mListen, nullptr, nullptr);
    if (client == INVALID_SOCKET) continue;
    Serve(client);
    closesocket(client);
  }
}

void ScriptedHttpPeer::Serve(SOCKET client) {
  std::string head;
  char buffer[4096];
  while (mRunning && head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(client, &ready);
    timeval tv{0, 20000};
    if (select(0, &ready, nullptr, nullptr, &tv) <= 0) continue;
    const int got = recv(client, buffer, sizeof(buffer), 0);
    if (got <= 0) return;
    head.append(buffer, got);
  }
  ++mRequests;
  {
    std::lock_guard<std::mutex> lock(mLock);
    mLastRequest = head;
  }
  for (const Piece& piece : mAnswer) {
    for (size_t sent = 0; sent < piece.bytes.size();) {
      const int n = send(client, piece.bytes.data() + sent, static_cast<int>(piece.bytes.size() - sent), 0);
      if (n <= 0) {
        mLeftEarly = true;
        return;
      }
      sent += static_cast<size_t>(n);
    }
    if (piece.pauseMs > 0 && !Pause(piece.pauseMs)) return;
  }
  shutdown(client, SD_SEND);
}

}  // namespace fake
