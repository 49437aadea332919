#ifndef ENGINE_MEDIA_YUV_PLAYER_H_
#define ENGINE_MEDIA_YUV_PLAYER_H_

#include <winsock2.h>  // before windows.h, as every engine header does
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/media/image_display.h"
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

// The reverse-stream window: an SDL window on a display thread of its own
// that shows the pictures of H264Player and sends the user's mouse, touch,
// wheel and key input in it to the receiver while this PC is the presenter.
// The picture size is decided once, at construction, from the stream size
// and the screen (ComputeMirrorPictureSize); the decoder scales to it.
//
// Threads: the display thread owns every SDL and window object (and the
// toolbar); Display runs on the decoder thread and only copies the picture
// and wakes the display thread; Stop and the destructor run on the owner's
// thread and never depend on SDL to end the display thread.
class YUVPlayer : public ImageDisplay {
 public:
  // streamWidth x streamHeight: the receiver's picture; windowWidth x
  // windowHeight: the size reported back to the receiver.
  YUVPlayer(int streamWidth, int streamHeight, int windowWidth, int windowHeight,
            const YUVPlayerOptions& options = {});
  ~YUVPlayer() override;

  void Stop() override;
  int Display(int reserved, const uint8_t* picture, int width, int height, int size) override;
  // The picture size the window shows (and the decoder scales to).
  int GetWidth() override { return mPicture.width; }
  int GetHeight() override { return mPicture.height; }
  int PushBlackFrame() override { return 0; }
  int GetWindowWidth() override { return mReportedWidth; }
  int GetWindowHeight() override { return mReportedHeight; }

  // Signalled by the player for every queued unit: the window is created
  // once the stream has begun (or after firstUnitWaitMs).
  void SignalFirstUnit();
  int StreamWidth() const { return mStream.width; }
  int StreamHeight() const { return mStream.height; }
  // The SDL window's handle once it exists (tests and the toolbar).
  HWND WindowHandle() const { return mHwnd.load(); }
  bool IsRunning() const;

 private:
  struct SdlObjects;

  static unsigned __stdcall YUVDisplayThead(void* self);
  void Run();
  bool CreateWindowObjects(SdlObjects* sdl);
  void EventLoop(SdlObjects* sdl);
  void Redraw(SdlObjects* sdl);
  void OnWindowEvent(SdlObjects* sdl);
  void SendMouse(PointerPhase phase, int x, int y, bool annotating);
  void SendFinger(PointerPhase phase, float x, float y, bool annotating);
  void Send(uint32_t type, const void* payload, int length);
  void PushEvent(uint32_t type);
  void Finish(SdlObjects* sdl);

  const MirrorSize mStream;
  const MirrorSize mPicture;
  const int mReportedWidth;
  const int mReportedHeight;
  const DWORD mFirstUnitWaitMs;

  HANDLE mFirstUnitEvent = nullptr;  // auto reset; lives as long as this object
  HANDLE mStopEvent = nullptr;       // manual reset, set by Stop
  HANDLE mThread = nullptr;
  std::atomic<bool> mStopRequested{false};
  std::atomic<HWND> mHwnd{nullptr};

  // SDL's event queue may only be touched from other threads while SDL is
  // up; the display thread clears the flag under the lock before SDL_Quit.
  std::mutex mSdlLock;
  bool mSdlActive = false;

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

#endif  // ENGINE_MEDIA_YUV_PLAYER_H_
