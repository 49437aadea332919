// HTTP server of the fake receiver's shared files: GET /fileshare/<id>
// answers the file's bytes, or 404.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace fake {

class FakeFileServer {
 public:
  FakeFileServer();
  ~FakeFileServer();
  FakeFileServer(const FakeFileServer&) = delete;
  FakeFileServer& operator=(const FakeFileServer&) = delete;

  // Listens on a free port of bindAddress (dotted IPv4).
  bool Start(const std::string& bindAddress = "127.0.0.1");
  void Stop();
  int Port() const { return mPort; }
  void Add(int id, const std::string& content);
  int Requests() const { return mRequests; }

 private:
  std::unique_ptr<httplib::Server> mServer;
  std::thread mThread;
  int mPort = 0;
  std::mutex mLock;
  std::map<int, std::string> mFiles;
  std::atomic<int> mRequests{0};
};

}  // namespace fake
