#include "engine/media/yuv_player.h"

#include <process.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/app_config.h"
#include "base/log.h"
#include "engine/media/mirror_input.h"
#include "engine/media/mirror_link.h"
#include "engine/media/mirror_title.h"
#include "engine/media/mirror_toolbar.h"
#include "engine/media/yuv_frame.h"
#include "engine/net/message_type.h"
#include "engine/net/receiver_state.h"

std::atomic<uint8_t> IsTVMirrorSucceed{0};

namespace {

constexpr Uint32 kEventWaitMs = 50;
constexpr DWORD kStopRetryMs = 100;
constexpr int kEmptyRedrawsBeforeSuccess = 30;

int ScreenSide(int given, int metric) {
  return given > 0 ? given : GetSystemMetrics(metric);
}

MirrorSize PictureFor(int streamWidth, int streamHeight, const YUVPlayerOptions& options) {
  return ComputeMirrorPictureSize(streamWidth, streamHeight,
                                  ScreenSide(options.screenWidth, SM_CXSCREEN),
                                  ScreenSide(options.screenHeight, SM_CYSCREEN));
}

// Where OpenGL has no pixel format, SDL leaves the hidden windows of its
// failed attempt behind on the display thread. They keep SDL's window class
// registered past SDL_Quit, and the next player's SDL_Init then cannot
// register it and makes no window at all.
struct WindowSearch {
  const std::wstring* className;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectWindowOfClass(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (*search->className == name) search->found.push_back(window);
  return TRUE;
}

void DestroyLeftoverWindows(const std::wstring& className) {
  if (className.empty()) return;
  WindowSearch search{&className, {}};
  EnumThreadWindows(GetCurrentThreadId(), &CollectWindowOfClass,
                    reinterpret_cast<LPARAM>(&search));
  for (HWND window : search.found) DestroyWindow(window);
}

}  // namespace

struct YUVPlayer::SdlObjects {
  bool initialised = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  SDL_Rect dest{0, 0, 0, 0};
  std::wstring className;  // of SDL's windows, for the clean-up
};

YUVPlayer::YUVPlayer(int streamWidth, int streamHeight, int windowWidth, int windowHeight,
                     const YUVPlayerOptions& options)
    : mStream{streamWidth, streamHeight},
      mPicture(PictureFor(streamWidth, streamHeight, options)),
      mReportedWidth(windowWidth),
      mReportedHeight(windowHeight),
      mFirstUnitWaitMs(options.firstUnitWaitMs) {
  mMapping = MakeMirrorMapping(mStream, mPicture);
  mFirstUnitEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  mStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!mFirstUnitEvent || !mStopEvent || mPicture.width <= 0 || mPicture.height <= 0) {
    LogPrintf("func:%s,line:%d,reverse window not started for %dx%d\n", __FUNCTION__, __LINE__,
              streamWidth, streamHeight);
    return;
  }
  mThread = reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, 0, &YUVPlayer::YUVDisplayThead, this, 0, nullptr));
  if (!mThread) LogPrintf("func:%s,line:%d,display thread not started\n", __FUNCTION__, __LINE__);
}

YUVPlayer::~YUVPlayer() {
  LogPrintf("func:%s,line:%d,~YUVPlayer\n", __FUNCTION__, __LINE__);
  Stop();
  // Closed only now: the player may signal it until the very end.
  if (mFirstUnitEvent) CloseHandle(mFirstUnitEvent);
  if (mStopEvent) CloseHandle(mStopEvent);
}

bool YUVPlayer::IsRunning() const {
  return mThread && WaitForSingleObject(mThread, 0) == WAIT_TIMEOUT;
}

void YUVPlayer::SignalFirstUnit() {
  if (mFirstUnitEvent) SetEvent(mFirstUnitEvent);
}

void YUVPlayer::PushEvent(uint32_t type) {
  std::lock_guard<std::mutex> hold(mSdlLock);
  if (!mSdlActive) return;
  SDL_Event event{};
  event.type = type;
  SDL_PushEvent(&event);
}

void YUVPlayer::Stop() {
  if (!mThread) return;
  LogPrintf("func:%s,line:%d,display thread ends\n", __FUNCTION__, __LINE__);
  mStopRequested = true;
  if (mStopEvent) SetEvent(mStopEvent);
  // The loop sees the flag within one pass; the event only shortens the wait.
  do {
    PushEvent(kMirrorQuitEvent);
  } while (WaitForSingleObject(mThread, kStopRetryMs) == WAIT_TIMEOUT);
  CloseHandle(mThread);
  mThread = nullptr;
}

int YUVPlayer::Display(int, const uint8_t* picture, int width, int height, int size) {
  if (!picture || width != mPicture.width || height != mPicture.height) return -1;
  const size_t need = I420Size(width, height);
  if (size < 0 || static_cast<size_t>(size) < need) return -1;
  {
    // A copy, so the decoder can scale the next picture while this one is
    // uploaded.
    std::lock_guard<std::mutex> hold(mPictureLock);
    mPictureData.assign(picture, picture + need);
    mHasPicture = true;
    mPictureDirty = true;
  }
  PushEvent(kMirrorRedrawEvent);
  return 0;
}

unsigned __stdcall YUVPlayer::YUVDisplayThead(void* self) {
  static_cast<YUVPlayer*>(self)->Run();
  return 0;
}

void YUVPlayer::Run() {
  LogPrintf("func:%s,line:%d,yuvwidth*yuvheight:%d,%d\n", __FUNCTION__, __LINE__, mPicture.width,
            mPicture.height);
  HANDLE waits[2] = {mFirstUnitEvent, mStopEvent};
  WaitForMultipleObjects(2, waits, FALSE, mFirstUnitWaitMs);
  SdlObjects sdl;
  if (!mStopRequested.load() && CreateWindowObjects(&sdl)) EventLoop(&sdl);
  Finish(&sdl);
}

bool YUVPlayer::CreateWindowObjects(SdlObjects* sdl) {
  SDL_SetMainReady();
  // The host program handles its own signals.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The click that brings the window forward is the presenter's touch too:
  // dropped, the receiver would miss the first tap after every switch.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    LogPrintf("Could not initialize SDL - %s\n", SDL_GetError());
    return false;
  }
  sdl->initialised = true;
  {
    std::lock_guard<std::mutex> hold(mSdlLock);
    mSdlActive = true;
  }
  const std::string title = MirrorTitleUtf8(MirrorTitleText(MirrorUiLanguageId()));
  const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
  sdl->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 mPicture.width, mPicture.height, flags);
  if (!sdl->window) {
    // Without OpenGL the renderer still has Direct3D or software.
    LogPrintf("SDL: could not create window - exiting:%s\n", SDL_GetError());
    sdl->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   mPicture.width, mPicture.height, SDL_WINDOW_RESIZABLE);
  }
  if (!sdl->window) {
    LogPrintf("SDL: could not create window - exiting:%s\n", SDL_GetError());
    return false;
  }
  sdl->renderer = SDL_CreateRenderer(sdl->window, -1, 0);
  if (!sdl->renderer) {
    LogPrintf("SDL: could not create renderer:%s\n", SDL_GetError());
    return false;
  }
  // Only now: a renderer that wants other window flags than the window has
  // makes a new native window, and the toolbar belongs to the final one.
  SDL_SysWMinfo info;
  info.version.major = 2;
  info.version.minor = 0;
  info.version.patch = 14;
  if (SDL_GetWindowWMInfo(sdl->window, &info)) {
    mHwnd = info.info.win.window;
    wchar_t name[64] = {};
    if (GetClassNameW(info.info.win.window, name, 64) > 0) sdl->className = name;
  }
  if (AppConfig.mirrorPanelEnabled.load() && mHwnd.load()) {
    if (CreateMirrorToolbar(mHwnd.load())) {
      LayoutMirrorToolbar();
      ShowWindow(g_mirrorToolbar.load(), SW_SHOW);
    }
  }
  sdl->texture = SDL_CreateTexture(sdl->renderer, SDL_PIXELFORMAT_IYUV,
                                   SDL_TEXTUREACCESS_STREAMING, mPicture.width, mPicture.height);
  if (!sdl->texture) {
    LogPrintf("SDL: could not create texture:%s\n", SDL_GetError());
    return false;
  }
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(sdl->window, &w, &h);
  sdl->dest = {0, 0, w, h};
  mMapping.destWidth = w;
  mMapping.destHeight = h;
  return true;
}

void YUVPlayer::EventLoop(SdlObjects* sdl) {
  while (!mStopRequested.load()) {
    const bool presenter = g_presenterState.load() == 1;
    HWND toolbar = g_mirrorToolbar.load();
    if (toolbar) ShowWindow(toolbar, presenter ? SW_SHOWNOACTIVATE : SW_HIDE);
    // Off the presenter role the receiver has switched annotation off.
    if (!presenter) ForgetAnnotationMode();
    SDL_Event event;
    event.type = kMirrorRedrawEvent;
    if (!SDL_WaitEventTimeout(&event, kEventWaitMs)) event.type = kMirrorRedrawEvent;
    const bool annotating = g_annotationMode.load() == 1;
    switch (event.type) {
      case SDL_QUIT:
        LogPrintf("SDL_quit\n");
        return;
      case kMirrorQuitEvent:
        LogPrintf("BREAK_EVENT\n");
        return;
      case kMirrorRedrawEvent:
        Redraw(sdl);
        continue;
      case SDL_WINDOWEVENT:
        OnWindowEvent(sdl);
        continue;
      default:
        break;
    }
    if (!presenter) continue;
    switch (event.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const auto payload = KeyPayload(static_cast<uint32_t>(event.key.keysym.scancode));
        Send(event.type == SDL_KEYDOWN ? TYPE_KEY_DOWN : TYPE_KEY_UP, payload.data(),
             static_cast<int>(payload.size()));
        break;
      }
      // A finger also moves SDL's mouse; while one is down only the finger
      // speaks.
      case SDL_MOUSEBUTTONDOWN:
        if (mFingerDown) break;
        SendMouse(PointerPhase::kDown, event.button.x, event.button.y, annotating);
        mMouseDown = true;
        break;
      case SDL_MOUSEMOTION:
        if (mFingerDown || !mMouseDown) break;
        SendMouse(PointerPhase::kMove, event.motion.x, event.motion.y, annotating);
        break;
      case SDL_MOUSEBUTTONUP:
        if (mFingerDown) break;
        SendMouse(PointerPhase::kUp, event.button.x, event.button.y, annotating);
        mMouseDown = false;
        break;
      case SDL_MOUSEWHEEL: {
        const auto payload = WheelPayload(event.wheel.x, event.wheel.y);
        Send(TYPE_MOUSE_WHEEL, payload.data(), static_cast<int>(payload.size()));
        break;
      }
      case SDL_FINGERDOWN:
        SendFinger(PointerPhase::kDown, event.tfinger.x, event.tfinger.y, annotating);
        mFingerDown = true;
        break;
      case SDL_FINGERMOTION:
        if (mFingerDown) SendFinger(PointerPhase::kMove, event.tfinger.x, event.tfinger.y, annotating);
        break;
      case SDL_FINGERUP:
        SendFinger(PointerPhase::kUp, event.tfinger.x, event.tfinger.y, annotating);
        mFingerDown = false;
        break;
      default:
        break;
    }
  }
}

void YUVPlayer::SendMouse(PointerPhase phase, int x, int y, bool annotating) {
  MirrorPoint point;
  if (!MapMousePoint(mMapping, x, y, &point)) return;
  const auto payload = PointerPayload(point);
  Send(PointerMessageType(phase, annotating), payload.data(), static_cast<int>(payload.size()));
}

void YUVPlayer::SendFinger(PointerPhase phase, float x, float y, bool annotating) {
  MirrorPoint point;
  if (!MapFingerPoint(mMapping, x, y, &point)) return;
  const auto payload = PointerPayload(point);
  Send(PointerMessageType(phase, annotating), payload.data(), static_cast<int>(payload.size()));
}

void YUVPlayer::Redraw(SdlObjects* sdl) {
  {
    std::lock_guard<std::mutex> hold(mPictureLock);
    if (!mHasPicture) {
      ++mEmptyRedraws;
      if (mEmptyRedraws >= kEmptyRedrawsBeforeSuccess) IsTVMirrorSucceed = 1;
      return;
    }
    IsTVMirrorSucceed = 1;
    mEmptyRedraws = 0;
    if (mPictureDirty) {
      const int w = mPicture.width;
      const int h = mPicture.height;
      const uint8_t* y = mPictureData.data();
      const uint8_t* u = y + static_cast<size_t>(w) * h;
      const uint8_t* v = u + static_cast<size_t>(I420ChromaWidth(w)) * I420ChromaHeight(h);
      SDL_UpdateYUVTexture(sdl->texture, nullptr, y, w, u, I420ChromaWidth(w), v,
                           I420ChromaWidth(w));
      mPictureDirty = false;
    }
  }
  SDL_RenderClear(sdl->renderer);
  SDL_RenderCopy(sdl->renderer, sdl->texture, nullptr, &sdl->dest);
  SDL_RenderPresent(sdl->renderer);
}

void YUVPlayer::OnWindowEvent(SdlObjects* sdl) {
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(sdl->window, &w, &h);
  LogPrintf("GetWindowSize:w:%d,h:%d\n", w, h);
  if (w == sdl->dest.w && h == sdl->dest.h) return;
  sdl->dest = {0, 0, w, h};
  mMapping.destWidth = w;
  mMapping.destHeight = h;
  Redraw(sdl);
  LayoutMirrorToolbar();
}

void YUVPlayer::Send(uint32_t type, const void* payload, int length) {
  if (SendMirrorMessage(type, payload, length) < 0) {
    LogPrintf("func:%s,line:%d,message %u not sent\n", __FUNCTION__, __LINE__, type);
  }
}

void YUVPlayer::Finish(SdlObjects* sdl) {
  // Both a closed window and Stop tell the receiver that the picture ended.
  Send(TYPE_TV_MIRROR_STOP, nullptr, 0);
  LogPrintf("SDL_DESTORYWindow\n");
  DestroyMirrorToolbar();
  mHwnd = nullptr;
  if (sdl->texture) SDL_DestroyTexture(sdl->texture);
  if (sdl->renderer) SDL_DestroyRenderer(sdl->renderer);
  if (sdl->window) SDL_DestroyWindow(sdl->window);
  DestroyLeftoverWindows(sdl->className);
  if (sdl->initialised) {
    {
      std::lock_guard<std::mutex> hold(mSdlLock);
      mSdlActive = false;
    }
    SDL_Quit();
  }
  *sdl = SdlObjects{};
}
