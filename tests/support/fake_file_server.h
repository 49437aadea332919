// HTTP server of the fake receiver's shared files: GET /fileshare/<id>
// answers the file's bytes (all at once, or trickling), or 404.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Response;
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
  // A file of |bytes| bytes (its length announced) that trickles out one
  // byte every |stepMs|, as a receiver on a failing link sends: bounded by
  // its length and cut short by Stop.
  void AddTrickled(int id, size_t bytes, int stepMs);
  int Requests() const { return mRequests; }

 private:
  void ServeTrickled(size_t bytes, int stepMs, httplib::Response& res);

  std::unique_ptr<httplib::Server> mServer;
  std::thread mThread;
  int mPort = 0;
  std::mutex mLock;
  std::map<int, std::string> mFiles;
  struct Trickle {
    size_t bytes;
    int stepMs;
  };
  std::map<int, Trickle> mTrickles;
  std::atomic<int> mRequests{0};
  std::atomic<bool> mStopping{false};
};

}  // namespace fake
