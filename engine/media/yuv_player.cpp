/*
 * Runs a MirrorScreen on its own thread and ends that thread within a bounded time. The player and
 * the thread each hold a reference to the screen, so whichever finishes last frees it. A null
 * mThread means that no thread was started or that Stop is done with it.
 */
#include "engine/media/yuv_player.h"

#include <process.h>

#include <utility>

#include "base/log.h"

namespace {

constexpr DWORD kStopRetryMs = 100;

}  // namespace

YUVPlayer::YUVPlayer(int streamWidth, int streamHeight, int windowWidth, int windowHeight,
                     const YUVPlayerOptions& options)
    : mReportedWidth(windowWidth),
      mReportedHeight(windowHeight),
      mScreen(std::make_shared<MirrorScreen>(streamWidth, streamHeight, options)) {
  // The object stays usable without a thread: Stop returns at once and IsRunning gives false.
  if (!mScreen->CanRun()) {
    LogPrintf("func:%s,line:%d,reverse window not started for %dx%d\n", __FUNCTION__, __LINE__,
              streamWidth, streamHeight);
    return;
  }
  // The thread's own reference, handed over once the thread runs.
  auto reference = std::make_unique<std::shared_ptr<MirrorScreen>>(mScreen);
  mThread = reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, 0, &YUVPlayer::DisplayThreadMain, reference.get(), 0, nullptr));
  if (mThread) {
    // The thread deletes the reference itself, perhaps already by now; release only forgets the
    // pointer. When no thread started, the unique_ptr frees it.
    reference.release();
  } else {
    LogPrintf("func:%s,line:%d,display thread not started\n", __FUNCTION__, __LINE__);
  }
}

YUVPlayer::~YUVPlayer() {
  LogPrintf("func:%s,line:%d,~YUVPlayer\n", __FUNCTION__, __LINE__);
  Stop();
}

bool YUVPlayer::IsRunning() const {
  // A zero wait only polls: a thread handle is signalled once its thread has ended.
  return mThread && WaitForSingleObject(mThread, 0) == WAIT_TIMEOUT;
}

unsigned __stdcall YUVPlayer::DisplayThreadMain(void* screen) {
  const std::unique_ptr<std::shared_ptr<MirrorScreen>> reference(
      static_cast<std::shared_ptr<MirrorScreen>*>(screen));
  (*reference)->Run();
  return 0;
}

void YUVPlayer::Stop() {
  if (!mThread) return;
  LogPrintf("func:%s,line:%d,display thread ends\n", __FUNCTION__, __LINE__);
  mScreen->RequestStop();
  const ULONGLONG until = GetTickCount64() + kStopWaitMs;
  bool ended;
  do {
    // The quit is pushed again in each round, about every 100 ms, until the thread ends or
    // kStopWaitMs has passed.
    mScreen->PushQuit();
    ended = WaitForSingleObject(mThread, kStopRetryMs) != WAIT_TIMEOUT;
  } while (!ended && GetTickCount64() < until);
  if (!ended) {
    mScreen->GiveUp();
    LogPrintf("func:%s,line:%d,display thread still busy after %lu ms, left to end on its own\n",
              __FUNCTION__, __LINE__, static_cast<unsigned long>(kStopWaitMs));
  }
  // Closing the handle does not end a thread still running; it lives on with its own reference.
  // The null lets the destructor call Stop again after an explicit one.
  CloseHandle(mThread);
  mThread = nullptr;
}

int YUVPlayer::Display(int, const uint8_t* picture, int width, int height, int size) {
  return mScreen->Display(picture, width, height, size);
}
