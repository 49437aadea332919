// Stand-ins for the UI thread in session tests: a thread that runs posted
// (delayed) tasks in order, and a message-only window that records what is
// posted to it.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

class TaskThread {
 public:
  TaskThread();
  ~TaskThread();
  bool Post(std::function<void()> task, int delayMs);
  // Waits until every task due by now has run.
  void Drain(int timeoutMs);

 private:
  void Loop();
  std::mutex mLock;
  std::condition_variable mWake;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> mTasks;
  bool mStop = false;
  int mRunning = 0;
  std::thread mThread;
};

struct PostedMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class MessageRecorderWindow {
 public:
  MessageRecorderWindow();
  ~MessageRecorderWindow();
  HWND hwnd() const { return mHwnd; }
  std::vector<PostedMessage> Messages() const;
  size_t Count(UINT message) const;
  bool WaitFor(UINT message, size_t count, int timeoutMs);

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void Loop();
  mutable std::mutex mLock;
  std::condition_variable mChanged;
  std::vector<PostedMessage> mMessages;
  HWND mHwnd = nullptr;
  bool mReady = false;
  std::thread mThread;
};
