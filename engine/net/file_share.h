// Files the receiver shares: the offer (TYPE_TV_FILE_SHARE) is parsed, the
// user is asked, each accepted file is downloaded by a task-pool worker and
// the receiver is told after each file and once more when all are done.
//
// Threads: HandleOffer runs on the UI thread (the prompt is modal there);
// downloads run on the pool; the result step is posted back to the UI
// thread. Each offer keeps its own counters, so offers that overlap do not
// mix their results.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/net/file_share_offer.h"

class TaskPool;

// Services of the dialogs and of the active link.
struct FileShareHooks {
  // The accept/refuse prompt for |fileCount| files; true only on Accept.
  std::function<bool(int fileCount)> prompt;
  // The result window (succeeded, failed); shown without waiting, on the UI
  // thread only (not at all when postToUi fails).
  std::function<void(int succeeded, int failed)> showResult;
  // Sends a receiver message over the active link; from any thread.
  std::function<int(uint32_t type, const void* payload, int length)> send;
  // Runs a task on the UI thread; false when it cannot be posted.
  std::function<bool(std::function<void()> task)> postToUi;
  // Downloads one file; defaults to downloadFileAsync.
  std::function<bool(const std::string& baseUrl, int fileId, const std::wstring& name)> download;
  // The pool the downloads run on; defaults to TaskPool::GetInstance().
  TaskPool* pool = nullptr;
  // The dongle road: whether this PC can reach the receiver's file server on
  // one of its own networks; unset where the link itself proves it.
  std::function<bool()> sameNetwork;
  // Tells the presenter that |fileCount| files were offered from another
  // network; called after the refusal went out.
  std::function<void(int fileCount)> showOtherNetwork;
};

// The road of an offer: |connectedAddr| is the receiver as this PC reached
// it, whose address replaces the offer's host; without one (0.0.0.0) the
// offer is refused.
void HandleFileShareOffer(const std::string& text, const sockaddr_in& connectedAddr, const FileShareHooks& hooks);
