/*
 * The scoped classes here take a resource in the constructor and give it back in the destructor,
 * so a test that stops at a failed assertion still cleans up. ReceiverLink works on the global
 * recordManager, so only one link should be alive at a time. KeptConnection needs Winsock running
 * for its whole life. The free functions make known bytes, read files back and decrypt chunks, so
 * that a test can compare what the program sent or saved with the original byte for byte.
 */
#include "tests/app/dialogs/file_share/file_share_test_util.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <openssl/evp.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/media/record_manager.h"
#include "engine/net/payload_crypto.h"
#include "tests/support/fake_receiver.h"

namespace fstest {

ReceiverLink::ReceiverLink(fake::FakeReceiver& receiver) : mReceiver(receiver) {
  // When the receiver cannot start, the global client is left untouched and Ready() stays false.
  if (!mReceiver.Start(0)) return;
  mReceiver.SetAutoHandshake(fake::HandshakeOptions());
  recordManager.mConnectMode = 0;
  TVClient& client = recordManager.tvClient;
  client.SetUserName(L"tester");
  // As a connect the user starts: the receiver's address is the target that
  // the connection then records as connected.
  client.SetTargetAddr(mReceiver.Address());
  // A refused connect skips the wait, so mReady is false at once instead of after the 10 s limit.
  mReady = client.ConnectTo(mReceiver.Address()) && WaitFor([&client] { return client.Ready(); });
}

ReceiverLink::~ReceiverLink() {
  // The client closes while the receiver still runs.
  recordManager.tvClient.Close(true);
  mReceiver.Stop();
}

TempFolder::TempFolder() {
  // The counter separates folders within one process and the process id separates test runs:
  // process 4120 gets vz_fshare_4120_0, then vz_fshare_4120_1.
  static std::atomic<int> counter{0};
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  mPath = std::wstring(temp) + L"vz_fshare_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
          std::to_wstring(counter++) + L"\\";
  CreateDirectoryW(mPath.c_str(), nullptr);
}

// Only files directly inside are deleted, and RemoveDirectoryW needs an empty folder, so tests
// should keep it flat.
TempFolder::~TempFolder() {
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((mPath + L"*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      DeleteFileW((mPath + found.cFileName).c_str());
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  RemoveDirectoryW(mPath.c_str());
}

std::wstring TempFolder::Write(const std::wstring& name, const Bytes& content) const {
  const std::wstring path = mPath + name;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    if (!content.empty()) WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
  }
  return path;
}

KeptConnection::KeptConnection(int port, const char* from) {
  mSocket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  // The port stays 0, so the system picks one; only the source address is fixed, which lets a test
  // appear as another peer such as 127.0.0.2.
  inet_pton(AF_INET, from, &local.sin_addr);
  bind(mSocket, reinterpret_cast<sockaddr*>(&local), sizeof(local));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  mConnected = connect(mSocket, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  DWORD timeout = 5000;
  setsockopt(mSocket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
}

KeptConnection::~KeptConnection() { closesocket(mSocket); }

std::string KeptConnection::Exchange(const std::string& request) {
  if (!mConnected) return "(not connected)";
  send(mSocket, request.data(), static_cast<int>(request.size()), 0);
  // Large reads, and the head looked for only until found: an answer of
  // tens of megabytes is a few hundred reads, not a rescan per read.
  std::string reply;
  std::vector<char> buffer(256 * 1024);
  size_t whole = std::string::npos;  // the answer's length, once its head is in
  size_t searched = 0;
  while (reply.size() < whole) {
    if (whole == std::string::npos) {
      const size_t headEnd = reply.find("\r\n\r\n", searched);
      // The next search starts three bytes before the present end, because the four-byte separator
      // may be split between two reads.
      searched = reply.size() < 3 ? 0 : reply.size() - 3;
      if (headEnd != std::string::npos) {
        const size_t field = reply.find("Content-Length: ");
        if (field == std::string::npos || field > headEnd) {
          // One below npos stops the head search yet is never reached by a reply, so only recv
          // ends the loop.
          whole = std::string::npos - 1;  // until the close
        } else {
          // 16 is the length of "Content-Length: ". With the separator at 100 and a length of 50,
          // the whole answer is 154 bytes.
          whole = headEnd + 4 + std::stoul(reply.substr(field + 16, 20));
          // Without this break, a complete answer would wait in recv for the 5 s timeout.
          if (reply.size() >= whole) break;
        }
      }
    }
    const int got = recv(mSocket, buffer.data(), static_cast<int>(buffer.size()), 0);
    if (got <= 0) break;
    reply.append(buffer.data(), got);
  }
  return reply;
}

Bytes Pattern(size_t size, uint32_t seed) {
  Bytes out(size);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    // The top byte is used because the low bits of such a generator repeat after short periods.
    out[i] = static_cast<uint8_t>(x >> 24);
  }
  return out;
}

Bytes ReadWholeFile(const std::wstring& path) {
  Bytes out;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return out;
  LARGE_INTEGER size{};
  GetFileSizeEx(file, &size);
  out.resize(static_cast<size_t>(size.QuadPart));
  DWORD got = 0;
  if (!out.empty()) ReadFile(file, out.data(), static_cast<DWORD>(out.size()), &got, nullptr);
  // Cut to what was really read; a failed read gives an empty result, as a missing file does.
  out.resize(got);
  CloseHandle(file);
  return out;
}

bool FileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool DecryptChunk(const Bytes& chunk, Bytes* plain) {
  if (chunk.size() < 16) return false;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return false;
  plain->assign(chunk.size() - 16, 0);
  int outLength = 0;
  // CTR mode has no padding, so no final call is needed and the output is as long as the input. A
  // chunk of just the IV decrypts to nothing and succeeds.
  bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, kPayloadKey, chunk.data()) == 1 &&
            (plain->empty() || EVP_DecryptUpdate(ctx, plain->data(), &outLength, chunk.data() + 16,
                                                 static_cast<int>(plain->size())) == 1);
  EVP_CIPHER_CTX_free(ctx);
  return ok && static_cast<size_t>(outLength) == plain->size();
}

}  // namespace fstest
