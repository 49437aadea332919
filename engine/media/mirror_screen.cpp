#include "engine/media/mirror_screen.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/app_config.h"
#include "base/log.h"
#include "engine/media/mirror_link.h"
#include "engine/media/mirror_title.h"
#include "engine/media/mirror_toolbar.h"
#include "engine/media/yuv_frame.h"
#include "engine/net/message_type.h"
#include "engine/net/receiver_state.h"

std::atomic<uint8_t> IsTVMirrorSucceed{0};

namespace {

constexpr Uint32 kEventWaitMs = 50;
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

// The toolbar is a pop-up over the window: it is placed again as the window
// moves. A watch sees the window's events as they happen, also while the
// user drags the window (the system's move loop holds the event loop).
int FollowWindow(void*, SDL_Event* event) {
  if (event->type == SDL_WINDOWEVENT && (event->window.event == SDL_WINDOWEVENT_MOVED ||
                                         event->window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
    FollowMirrorToolbarOwner();
  }
  return 0;
}

// One display thread uses SDL at a time: SDL_Quit ends SDL for the whole
// process, so a window whose thread was given up and ends late must not
// take it from under a newer window.
std::timed_mutex g_sdlSection;

}  // namespace

struct MirrorScreen::SdlObjects {
  bool initialised = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  SDL_Rect dest{0, 0, 0, 0};
  std::wstring className;  // of SDL's windows, for the clean-up
};

MirrorScreen::MirrorScreen(int streamWidth, int streamHeight, const YUVPlayerOptions& options)
    : mStream{streamWidth, streamHeight},
      mPicture(PictureFor(streamWidth, streamHeight, options)),
      mFirstUnitWaitMs(options.firstUnitWaitMs) {
  mMapping = MakeMirrorMapping(mStream, mPicture);
  mFirstUnitEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  mStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

MirrorScreen::~MirrorScreen() {
  if (mFirstUnitEvent) CloseHandle(mFirstUnitEvent);
  if (mStopEvent) CloseHandle(mStopEvent);
}

bool MirrorScreen::CanRun() const {
  return mFirstUnitEvent && mStopEvent && mPicture.width > 0 && mPicture.height > 0;
}

void MirrorScreen::RequestStop() {
  mStopRequested = true;
  if (mStopEvent) SetEvent(mStopEvent);
}

void MirrorScreen::SignalFirstUnit() {
  if (mFirstUnitEvent) SetEvent(mFirstUnitEvent);
}

bool MirrorScreen::PushEvent(uint32_t type) {
  std::lock_guard<std::mutex> hold(mSdlLock);
  if (!mSdlActive) return false;
  SDL_Event event{};
  event.type = type;
  return SDL_PushEvent(&event) == 1;
}

int MirrorScreen::Display(const uint8_t* picture, int width, int height, int size) {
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
  if (!mRedrawQueued.exchange(true) && !PushEvent(kMirrorRedrawEvent)) mRedrawQueued = false;
  return 0;
}

void MirrorScreen::Run() {
  LogPrintf("func:%s,line:%d,yuvwidth*yuvheight:%d,%d\n", __FUNCTION__, __LINE__, mPicture.width,
            mPicture.height);
  HANDLE waits[2] = {mFirstUnitEvent, mStopEvent};
  WaitForMultipleObjects(2, waits, FALSE, mFirstUnitWaitMs);
  std::unique_lock<std::timed_mutex> sdlSection(g_sdlSection, std::defer_lock);
  while (!mStopRequested.load() &&
         !sdlSection.try_lock_for(std::chrono::milliseconds(kEventWaitMs))) {
  }
  if (!sdlSection.owns_lock()) {
    // Stopped while an earlier window still held SDL: nothing of SDL to undo.
    TellPictureEnded();
    return;
  }
  SdlObjects sdl;
  if (!mStopRequested.load() && CreateWindowObjects(&sdl)) EventLoop(&sdl);
  Finish(&sdl);
}

void MirrorScreen::TellPictureEnded() {
  // Both a closed window and Stop tell the receiver that the picture ended;
  // not once the owner gave up waiting, when a newer session may be running.
  if (!mGivenUp.load()) Send(TYPE_TV_MIRROR_STOP, nullptr, 0);
}

bool MirrorScreen::CreateWindowObjects(SdlObjects* sdl) {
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
  SDL_RendererInfo rendererInfo;
  if (SDL_GetRendererInfo(sdl->renderer, &rendererInfo) == 0) {
    LogPrintf("SDL renderer: %s\n", rendererInfo.name);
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
      ShowMirrorToolbar(true);
      SDL_AddEventWatch(&FollowWindow, nullptr);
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

void MirrorScreen::EventLoop(SdlObjects* sdl) {
  while (!mStopRequested.load()) {
    const bool presenter = g_presenterState.load() == 1;
    ShowMirrorToolbar(presenter);
    // Off the presenter role the receiver has switched annotation off.
    if (!presenter) ForgetAnnotationMode();
    SDL_Event event;
    event.type = kMirrorRedrawEvent;
    if (!SDL_WaitEventTimeout(&event, kEventWaitMs)) {
      event.type = kMirrorRedrawEvent;
    } else if (event.type == kMirrorRedrawEvent) {
      // Cleared before drawing: a picture that comes meanwhile queues the next.
      mRedrawQueued = false;
    }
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

void MirrorScreen::SendMouse(PointerPhase phase, int x, int y, bool annotating) {
  MirrorPoint point;
  if (!MapMousePoint(mMapping, x, y, &point)) return;
  const auto payload = PointerPayload(point);
  Send(PointerMessageType(phase, annotating), payload.data(), static_cast<int>(payload.size()));
}

void MirrorScreen::SendFinger(PointerPhase phase, float x, float y, bool annotating) {
  MirrorPoint point;
  if (!MapFingerPoint(mMapping, x, y, &point)) return;
  const auto payload = PointerPayload(point);
  Send(PointerMessageType(phase, annotating), payload.data(), static_cast<int>(payload.size()));
}

void MirrorScreen::Redraw(SdlObjects* sdl) {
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

void MirrorScreen::OnWindowEvent(SdlObjects* sdl) {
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

void MirrorScreen::Send(uint32_t type, const void* payload, int length) {
  if (SendMirrorMessage(type, payload, length) < 0) {
    LogPrintf("func:%s,line:%d,message %u not sent\n", __FUNCTION__, __LINE__, type);
  }
}

void MirrorScreen::Finish(SdlObjects* sdl) {
  TellPictureEnded();
  LogPrintf("SDL_DESTORYWindow\n");
  if (sdl->initialised) SDL_DelEventWatch(&FollowWindow, nullptr);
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
