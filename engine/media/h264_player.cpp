#include "engine/media/h264_player.h"

#include <process.h>

#include <cstring>
#include <utility>

#include "base/log.h"
#include "engine/media/h264_decoder.h"
#include "engine/media/image_display.h"
#include "engine/media/yuv_convert.h"
#include "engine/media/yuv_frame.h"
#include "engine/media/yuv_player.h"

namespace {

constexpr DWORD kQueueWaitMs = 1000;

}  // namespace

H264Player::H264Player(ImageDisplay* display)
    : mDecoder(std::make_unique<H264Decoder>()), mDisplay(display) {
  mWindowPlayer = dynamic_cast<YUVPlayer*>(display);
  mQueueEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!mQueueEvent) {
    LogPrintf("func:%s,line:%d,CreateEvent failed:%lu\n", __FUNCTION__, __LINE__,
              GetLastError());
    return;
  }
  mRunning = true;
  mThread = reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, 0, &H264Player::H264DecoderThreadfunc, this, 0, nullptr));
  if (!mThread) {
    LogPrintf("func:%s,line:%d,decoder thread not started\n", __FUNCTION__, __LINE__);
    mRunning = false;
  }
}

H264Player::~H264Player() { WaitForDecodeThreadEnd(); }

void H264Player::H264Display(const uint8_t* unit, int length) {
  if (!mDecoder || !mDisplay || !mQueueEvent) return;
  std::vector<uint8_t> whole;
  if (mAssembler.Accept(unit, length, &whole) != H264UnitAssembler::Result::kComplete) return;
  if (mWindowPlayer) mWindowPlayer->SignalFirstUnit();
  Enqueue(std::move(whole));
}

void H264Player::Enqueue(std::vector<uint8_t>&& unit) {
  {
    std::lock_guard<std::mutex> hold(mLock);
    if (mSkipToKey || mQueue.size() >= kMaxQueuedUnits) {
      // Later pictures refer to the ones dropped here, so decoding resumes
      // only where the stream can be decoded again.
      if (mSkipToKey && H264UnitAssembler::StartsDecoding(unit.data(), unit.size()) &&
          mQueue.size() < kMaxQueuedUnits) {
        LogPrintf("func:%s,line:%d,%d units dropped while the decoder lagged\n", __FUNCTION__,
                  __LINE__, static_cast<int>(mDroppedInGap));
        mSkipToKey = false;
        mDroppedInGap = 0;
      } else {
        mSkipToKey = true;
        ++mDroppedInGap;
        ++mStats.dropped;
        return;
      }
    }
    mQueue.push_back(std::move(unit));
    ++mStats.queued;
  }
  SetEvent(mQueueEvent);
}

bool H264Player::TakeUnit(std::vector<uint8_t>* unit) {
  {
    std::lock_guard<std::mutex> hold(mLock);
    if (!mQueue.empty()) {
      *unit = std::move(mQueue.front());
      mQueue.pop_front();
      return true;
    }
  }
  WaitForSingleObject(mQueueEvent, kQueueWaitMs);
  return false;
}

unsigned __stdcall H264Player::H264DecoderThreadfunc(void* self) {
  static_cast<H264Player*>(self)->Run();
  return 0;
}

void H264Player::Run() {
  if (mWindowPlayer) {
    // The window decided its picture size once; scaling to anything else
    // would not match its texture.
    mScaledWidth = mDisplay->GetWidth();
    mScaledHeight = mDisplay->GetHeight();
    mScaled.assign(I420Size(mScaledWidth, mScaledHeight), 0);
    LogPrintf("mYUVWidth:%d,mYUVHeight:%d\n", mScaledWidth, mScaledHeight);
  }
  std::vector<uint8_t> unit;
  while (mRunning.load() && mDisplay) {
    if (!TakeUnit(&unit)) continue;
    const uint8_t* picture = mDecoder->Decode(unit.data(), static_cast<int>(unit.size()));
    const int width = mDecoder->Width();
    const int height = mDecoder->Height();
    {
      std::lock_guard<std::mutex> hold(mLock);
      ++(picture ? mStats.decoded : mStats.failed);
    }
    if (mWindowPlayer) {
      ShowWindowPicture(picture, width, height);
    } else {
      mDisplay->Display(0, picture, width, height,
                        picture ? static_cast<int>(mDecoder->PictureSize()) : 0);
      if (picture) {
        std::lock_guard<std::mutex> hold(mLock);
        ++mStats.displayed;
      }
    }
    unit.clear();
  }
  LogPrintf("func:%s,line:%d,decoder thread ends\n", __FUNCTION__, __LINE__);
  mAssembler.ClearParameterSetsSeen();
}

void H264Player::ShowWindowPicture(const uint8_t* decoded, int width, int height) {
  if (mScaled.empty()) return;
  uint8_t* target = mScaled.data();
  if (decoded) {
    if (I420ScaleCopy(decoded, width, height, target, mScaledWidth, mScaledHeight) == 0) {
      mScaledValid = true;
    } else {
      LogPrintf("func:%s,line:%d,scaling %dx%d to %dx%d failed\n", __FUNCTION__, __LINE__,
                width, height, mScaledWidth, mScaledHeight);
    }
  }
  // A unit that did not decode shows the previous picture again; before the
  // first picture there is nothing to show.
  if (!mScaledValid) return;
  mDisplay->Display(0, target, mScaledWidth, mScaledHeight, static_cast<int>(mScaled.size()));
  std::lock_guard<std::mutex> hold(mLock);
  ++mStats.displayed;
}

void H264Player::WaitForDecodeThreadEnd() {
  mRunning = false;
  if (mThread) {
    if (mQueueEvent) SetEvent(mQueueEvent);
    WaitForSingleObject(mThread, INFINITE);
    CloseHandle(mThread);
    mThread = nullptr;
  }
  size_t left;
  {
    std::lock_guard<std::mutex> hold(mLock);
    left = mQueue.size();
    mQueue.clear();
  }
  if (mDecoder) {
    LogPrintf("func:%s,line:%d,%d queued units freed\n", __FUNCTION__, __LINE__,
              static_cast<int>(left));
    mDecoder->Uninitialize();
  }
  if (mQueueEvent) {
    CloseHandle(mQueueEvent);
    mQueueEvent = nullptr;
  }
  mScaled.clear();
  mScaled.shrink_to_fit();
}

H264Player::Stats H264Player::GetStats() const {
  std::lock_guard<std::mutex> hold(mLock);
  return mStats;
}
