#ifndef ENGINE_MEDIA_YUV_PLAYER_H_
#define ENGINE_MEDIA_YUV_PLAYER_H_

#include <winsock2.h>  // before windows.h, as every engine header does
#include <windows.h>

#include <memory>

#include "engine/media/image_display.h"
#include "engine/media/mirror_screen.h"

// The reverse-stream window: an SDL window on a display thread of its own
// (MirrorScreen) that shows the pictures of H264Player and sends the user's
// mouse, touch, wheel and key input in it to the receiver while this PC is
// the presenter. The picture size is decided once, at construction, from
// the stream size and the screen (ComputeMirrorPictureSize); the decoder
// scales to it.
//
// Stop and the destructor run on the owner's thread (the UI thread, the
// connection's receive thread) and never depend on SDL, nor on the display
// thread reaching any point, to return: a display thread held up in a window
// message, a driver or a hook is waited for a bounded time and then left to
// end on its own with the state it shares.
class YUVPlayer : public ImageDisplay {
 public:
  // How long Stop waits for the display thread. Its SDL teardown alone
  // takes a few seconds under Wine on a loaded machine; a thread that takes
  // longer than this is held up.
  static constexpr DWORD kStopWaitMs = 10000;

  // streamWidth x streamHeight: the receiver's picture; windowWidth x
  // windowHeight: the size reported back to the receiver.
  YUVPlayer(int streamWidth, int streamHeight, int windowWidth, int windowHeight,
            const YUVPlayerOptions& options = {});
  ~YUVPlayer() override;
  YUVPlayer(const YUVPlayer&) = delete;
  YUVPlayer& operator=(const YUVPlayer&) = delete;

  void Stop() override;
  int Display(int reserved, const uint8_t* picture, int width, int height, int size) override;
  // The picture size the window shows (and the decoder scales to).
  int GetWidth() override { return mScreen->Picture().width; }
  int GetHeight() override { return mScreen->Picture().height; }
  int PushBlackFrame() override { return 0; }
  int GetWindowWidth() override { return mReportedWidth; }
  int GetWindowHeight() override { return mReportedHeight; }

  // Signalled by the player for every queued unit: the window is created
  // once the stream has begun (or after firstUnitWaitMs).
  void SignalFirstUnit() { mScreen->SignalFirstUnit(); }
  int StreamWidth() const { return mScreen->Stream().width; }
  int StreamHeight() const { return mScreen->Stream().height; }
  // The SDL window's handle once it exists (tests and the toolbar).
  HWND WindowHandle() const { return mScreen->WindowHandle(); }
  bool IsRunning() const;

 private:
  static unsigned __stdcall DisplayThreadMain(void* screen);

  const int mReportedWidth;
  const int mReportedHeight;
  // Shared with the display thread, which holds its own reference.
  const std::shared_ptr<MirrorScreen> mScreen;
  HANDLE mThread = nullptr;
};

#endif  // ENGINE_MEDIA_YUV_PLAYER_H_
