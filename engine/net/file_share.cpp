#include "engine/net/file_share.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "base/log.h"
#include "engine/net/message_type.h"
#include "engine/net/shared_file_download.h"
#include "engine/net/task_pool.h"

namespace {

// One accepted offer's progress, shared by its download jobs.
struct OfferProgress {
  std::atomic<int> succeeded{0};
  std::atomic<int> failed{0};
  std::mutex lock;
  int pending = 0;  // guarded by lock
};

void Send(const FileShareHooks& hooks, uint32_t type, const void* payload, int length) {
  if (hooks.send) hooks.send(type, payload, length);
}

// Once every file of the offer is done: on the UI thread, or where the last
// download ended when no result window can be shown.
void FinishOffer(const FileShareHooks& hooks, const std::shared_ptr<OfferProgress>& progress, bool showResult) {
  int ok = progress->succeeded;
  int failed = progress->failed;
  LogPrintf("全部下载完成: 成功=%d, 失败=%d\n", ok, failed);
  if (showResult && hooks.showResult) hooks.showResult(ok, failed);
  Send(hooks, TYPE_FILE_SHARE_RESULT, nullptr, 0);
}

void PostFinish(const FileShareHooks& hooks, const std::shared_ptr<OfferProgress>& progress) {
  auto finish = [hooks, progress] { FinishOffer(hooks, progress, true); };
  if (hooks.postToUi && hooks.postToUi(finish)) return;
  // A window made on this pool thread would have no message loop: the
  // result goes without one.
  LogPrintf("file share result window dropped: the UI thread cannot be reached\n");
  FinishOffer(hooks, progress, false);
}

// After each file: count it, tell the receiver, and finish after the last.
void CompleteOne(const FileShareHooks& hooks, const std::shared_ptr<OfferProgress>& progress, bool ok) {
  (ok ? progress->succeeded : progress->failed) += 1;
  Send(hooks, TYPE_FILE_SHARE_RESULT, nullptr, 0);
  bool last;
  {
    std::lock_guard<std::mutex> lock(progress->lock);
    last = --progress->pending == 0;
  }
  if (last) PostFinish(hooks, progress);
}

}  // namespace

void HandleFileShareOffer(const std::string& text, const sockaddr_in& connectedAddr, const FileShareHooks& hooks) {
  if (connectedAddr.sin_addr.s_addr == INADDR_ANY) {
    // The offer's own host is never trusted, and there is no other.
    LogPrintf("file share offer refused: no receiver address\n");
    Send(hooks, TYPE_FILE_SHARE_REFUSE, nullptr, 0);
    return;
  }
  FileShareOffer offer;
  if (!ParseFileShareOffer(text, &offer)) {
    Send(hooks, TYPE_FILE_SHARE_REFUSE, nullptr, 0);
    return;
  }
  LogPrintf("Version: %d\n", static_cast<int>(offer.version));
  LogPrintf("URL: %.200s\n", offer.url.c_str());
  // An unusable url is no reason to keep the user from seeing the offer;
  // its files then fail without any connection.
  const std::string baseUrl = RewriteOfferUrl(offer.url, connectedAddr.sin_addr.s_addr);
  if (baseUrl.empty()) {
    LogPrintf("offer url refused (%u bytes): its downloads fail\n", static_cast<unsigned>(offer.url.size()));
  } else {
    LogPrintf("newUrl:%s\n", baseUrl.c_str());
  }
  const int count = static_cast<int>(offer.files.size());
  LogPrintf("filesCount:%d\n", count);
  if (hooks.sameNetwork && !hooks.sameNetwork()) {
    // Downloads could not reach the receiver: refuse rather than fail later.
    LogPrintf("receiver not on this PC's networks: offer refused\n");
    Send(hooks, TYPE_FILE_SHARE_REFUSE, nullptr, 0);
    if (hooks.showOtherNetwork) hooks.showOtherNetwork(count);
    return;
  }
  LogPrintf("是否接受或拒绝TV端文件共享请求\n");

  bool accepted = hooks.prompt && hooks.prompt(count);
  LogPrintf("ret:%d\n", accepted ? 1 : 0);
  if (!accepted) {
    Send(hooks, TYPE_FILE_SHARE_REFUSE, nullptr, 0);
    return;
  }
  const uint8_t countBE[4] = {static_cast<uint8_t>(count >> 24), static_cast<uint8_t>(count >> 16),
                              static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
  Send(hooks, TYPE_FILE_SHARE_ACCEPT, countBE, 4);

  auto progress = std::make_shared<OfferProgress>();
  progress->pending = count;
  if (count == 0) {
    PostFinish(hooks, progress);
    return;
  }
  TaskPool& pool = hooks.pool ? *hooks.pool : TaskPool::GetInstance();
  for (const SharedFileEntry& file : offer.files) {
    TaskPool* runner = &pool;  // outlives its tasks
    bool posted = pool.Post([hooks, progress, baseUrl, file, runner] {
      bool ok = false;
      if (!baseUrl.empty() && hooks.download) {
        ok = hooks.download(baseUrl, file.id, file.name);
      } else if (!baseUrl.empty()) {
        // A pool that shuts down (the program exits) ends its downloads.
        ok = downloadFileAsync(baseUrl, file.id, file.name, [runner] { return runner->Stopping(); });
      }
      CompleteOne(hooks, progress, ok);
    });
    if (!posted) CompleteOne(hooks, progress, false);  // the pool is shutting down
  }
}
