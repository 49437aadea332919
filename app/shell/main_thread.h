// The program's two framework threads: MainThread, the UI thread (the
// process's own main thread, handed over by wWinMain) that brings up the
// skin, the UI library and the main window and runs the window-message loop
// for the whole run; and MiscThread, "Global Misc Thread", which runs the
// repeated background tasks (kThreadMisc).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <memory>

#include "base/framework_thread.h"

// 1 once MainThread::Init has tried to register the embedded font; read by
// the renderer to look for the embedded face among the memory fonts.
extern int32_t g_embeddedFontLoaded;

// Resource type and id of the skin archive inside the program's module.
constexpr wchar_t kThemeResourceType[] = L"THEME";
constexpr int kThemeResourceId = 172;

class MiscThread : public nbase::FrameworkThread {
 public:
  explicit MiscThread(int threadId);
  ~MiscThread() override;

 protected:
  void Init() override;
  void Cleanup() override;

 private:
  int threadId;
};

class MainThread : public nbase::FrameworkThread {
 public:
  explicit MainThread(bool isDongleMode);
  ~MainThread() override;

  // Runs the UI loop on the calling thread until it quits.
  void RunHere();

 protected:
  void Init() override;
  void Cleanup() override;

 private:
  uint8_t isDongleMode;
  std::unique_ptr<MiscThread> miscThread;
};

// Builds a MainThread on the caller's frame and runs it on the calling
// thread; 0 once the loop has ended and the thread has cleaned up.
int RunMainThread(bool isDongleMode);
