#include "tests/support/fake_file_server.h"

#include <winsock2.h>

#include <httplib.h>

namespace fake {

FakeFileServer::FakeFileServer() : mServer(new httplib::Server()) {}

FakeFileServer::~FakeFileServer() { Stop(); }

bool FakeFileServer::Start(const std::string& bindAddress) {
  if (mThread.joinable()) return true;
  mStopping = false;
  mServer->Get(R"(/fileshare/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
    ++mRequests;
    const int id = std::atoi(req.matches[1].str().c_str());
    std::lock_guard<std::mutex> lock(mLock);
    auto trickle = mTrickles.find(id);
    if (trickle != mTrickles.end()) {
      ServeTrickled(trickle->second.bytes, trickle->second.stepMs, res);
      return;
    }
    auto it = mFiles.find(id);
    if (it == mFiles.end()) {
      res.status = 404;
      return;
    }
    res.set_content(it->second, "application/octet-stream");
  });
  mPort = mServer->bind_to_any_port(bindAddress);
  if (mPort <= 0) return false;
  mThread = std::thread([this] { mServer->listen_after_bind(); });
  // listen_after_bind is running once the server reports it.
  for (int i = 0; i < 500 && !mServer->is_running(); ++i) Sleep(10);
  return mServer->is_running();
}

void FakeFileServer::Stop() {
  mStopping = true;
  if (mThread.joinable()) {
    mServer->stop();
    mThread.join();
  }
}

void FakeFileServer::Add(int id, const std::string& content) {
  std::lock_guard<std::mutex> lock(mLock);
  mFiles[id] = content;
}

void FakeFileServer::AddTrickled(int id, size_t bytes, int stepMs) {
  std::lock_guard<std::mutex> lock(mLock);
  mTrickles[id] = Trickle{bytes, stepMs};
}

void FakeFileServer::ServeTrickled(size_t bytes, int stepMs, httplib::Response& res) {
  res.set_content_provider(bytes, "application/octet-stream",
                           [this, stepMs](size_t, size_t, httplib::DataSink& sink) {
                             if (!sink.write("t", 1)) return false;
                             for (int waited = 0; waited < stepMs; waited += 5) {
                               if (mStopping) return false;
                               Sleep(5);
                             }
                             return true;
                           });
}

}  // namespace fake
