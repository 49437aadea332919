#ifndef ENGINE_MEDIA_MIRROR_SCREEN_H_
#define ENGINE_MEDIA_MIRROR_SCREEN_H_

#include <winsock2.h>  // before windows.h, as every engine header does
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/media/mirror_geometry.h"
#include "engine/media/mirror_input.h"

// Set once the reverse window has shown a picture (or has waited 30 redraws
// for one); the dongle-mode window waits for it.
extern std::atomic<uint8_t> IsTVMirrorSucceed;

// SDL user events of the reverse window.
constexpr uint32_t kMirrorRedrawEvent = 0x8001;
constexpr uint32_t kMirrorQuitEvent = 0x8002;

// Where to place the window; the primary screen unless a test says otherwise.
struct YUVPlayerOptions {
  int screenWidth = 0;   // 0: GetSystemMetrics(SM_CXSCREEN)
  int screenHeight = 0;  // 0: GetSystemMetrics(SM_CYSCREEN)
  DWORD firstUnitWaitMs = 1000;
};

// What the reverse window's display thread works on: the SDL window, the
// copy of the last picture and the input sent back to the receiver. The
// thread holds its own reference (Run), so a thread that its owner stopped
// waiting for still finds everything here until it ends.
//
// Threads: Run and everything it calls run on the display thread, which
// owns every SDL and window object (and the toolbar); Display on the
// decoder thread; the rest on any thread.
class MirrorScreen {
 public:
  MirrorScreen(int streamWidth, int streamHeight, const YUVPlayerOptions& options);
  ~MirrorScreen();
  MirrorScreen(const MirrorScreen&) = delete;
  MirrorScreen& operator=(const MirrorScreen&) = delete;

  // False when the window cannot be made (no events, no picture size).
  bool CanRun() const;
  // The display thread's whole life: waits for the stream's first unit,
  // shows the window until asked to stop or closed, then tears down.
  void Run();

  // The loop sees the request within one pass; the quit event only shortens
  // the wait. Given up: the owner no longer waits, so the thread that ends
  // late tells the receiver nothing (a newer session may be running).
  void RequestStop();
  void PushQuit() { PushEvent(kMirrorQuitEvent); }
  void GiveUp() { mGivenUp = true; }

  int Display(const uint8_t* picture, int width, int height, int size);
  void SignalFirstUnit();
  const MirrorSize& Stream() const { return mStream; }
  const MirrorSize& Picture() const { return mPicture; }
  HWND WindowHandle() const { return mHwnd.load(); }

 private:
  struct SdlObjects;

  bool CreateWindowObjects(SdlObjects* sdl);
  void EventLoop(SdlObjects* sdl);
  void Redraw(SdlObjects* sdl);
  void OnWindowEvent(SdlObjects* sdl);
  void SendMouse(PointerPhase phase, int x, int y, bool annotating);
  void SendFinger(PointerPhase phase, float x, float y, bool annotating);
  void Send(uint32_t type, const void* payload, int length);
  // False when SDL is not up (nothing was queued).
  bool PushEvent(uint32_t type);
  void TellPictureEnded();
  void Finish(SdlObjects* sdl);

  const MirrorSize mStream;
  const MirrorSize mPicture;
  const DWORD mFirstUnitWaitMs;

  HANDLE mFirstUnitEvent = nullptr;  // auto reset
  HANDLE mStopEvent = nullptr;       // manual reset, set by RequestStop
  std::atomic<bool> mStopRequested{false};
  std::atomic<bool> mGivenUp{false};
  std::atomic<HWND> mHwnd{nullptr};

  // SDL's event queue may only be touched from other threads while SDL is
  // up; the display thread clears the flag under the lock before SDL_Quit.
  std::mutex mSdlLock;
  bool mSdlActive = false;
  // A redraw event waits in SDL's queue. Pictures that come faster than the
  // window draws them queue one redraw between them, not one each: a queue
  // of redraws would hold the presenter's clicks back behind them.
  std::atomic<bool> mRedrawQueued{false};

  std::mutex mPictureLock;  // the copy of the last picture
  std::vector<uint8_t> mPictureData;
  bool mHasPicture = false;
  bool mPictureDirty = false;

  // Display thread only.
  MirrorMapping mMapping;
  int mEmptyRedraws = 0;
  bool mFingerDown = false;
  bool mMouseDown = false;
};

#endif  // ENGINE_MEDIA_MIRROR_SCREEN_H_
