/*
 * Joins received H.264 pieces into units and decodes them on a separate thread. H264Display runs
 * on the caller's thread: the assembler collects pieces, and Enqueue puts each complete unit into
 * a bounded queue and signals an event. Run, on the decoder thread, takes units out, decodes them
 * and calls the display, through ShowWindowPicture when the display is a YUVPlayer. mLock guards
 * the queue, the skip state and the counters; the decoder and the scaled picture are left to the
 * decoder thread until it has been joined. WaitForDecodeThreadEnd must therefore join before it
 * releases them.
 */
#include "engine/media/h264_player.h"

#include <process.h>

#include <cstring>
#include <new>
#include <utility>

#include "base/log.h"
#include "engine/media/h264_decoder.h"
#include "engine/media/image_display.h"
#include "engine/media/yuv_convert.h"
#include "engine/media/yuv_frame.h"
#include "engine/media/yuv_player.h"

namespace {

// Longest single wait for work: even without a signal, Run looks at mRunning and the queue again
// after this time.
constexpr DWORD kQueueWaitMs = 1000;

}  // namespace

H264Player::H264Player(ImageDisplay* display)
    : mDecoder(std::make_unique<H264Decoder>()), mDisplay(display) {
  // Null for any other kind of display (and for a null display), which selects the unscaled path
  // in Run.
  mWindowPlayer = dynamic_cast<YUVPlayer*>(display);
  mQueueEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!mQueueEvent) {
    LogPrintf("func:%s,line:%d,CreateEvent failed:%lu\n", __FUNCTION__, __LINE__,
              GetLastError());
    return;
  }
  // Set before the thread starts, because Run leaves its loop as soon as it reads false.
  mRunning = true;
  mThread = reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, 0, &H264Player::H264DecoderThreadfunc, this, 0, nullptr));
  // _beginthreadex reports failure as 0, not as -1 like _beginthread, so a null check is the right
  // test.
  if (!mThread) {
    LogPrintf("func:%s,line:%d,decoder thread not started\n", __FUNCTION__, __LINE__);
    mRunning = false;
  }
}

H264Player::~H264Player() { WaitForDecodeThreadEnd(); }

void H264Player::H264Display(const uint8_t* unit, int length) {
  if (!mDecoder || !mDisplay || !mQueueEvent) return;
  // This runs on the receive thread: memory running out while a unit is
  // joined or queued costs that unit, not the process.
  try {
    std::vector<uint8_t> whole;
    if (mAssembler.Accept(unit, length, &whole) != H264UnitAssembler::Result::kComplete) return;
    // Called for every complete unit, not just the first, and before Enqueue decides whether the
    // unit is kept.
    if (mWindowPlayer) mWindowPlayer->SignalFirstUnit();
    Enqueue(std::move(whole));
  } catch (const std::bad_alloc&) {
    DropForWantOfMemory(length);
  }
}

void H264Player::DropForWantOfMemory(int length) {
  // What was held belonged to the lost unit; the pictures after it refer to
  // it, so decoding resumes at the next key picture.
  mAssembler.DropHeld();
  {
    // Enqueue may have thrown while it held mLock; unwinding has released the lock by now, so this
    // non-recursive mutex can be taken again.
    std::lock_guard<std::mutex> hold(mLock);
    mSkipToKey = true;
    ++mDroppedInGap;
    ++mStats.dropped;
  }
  LogPrintf("func:%s,line:%d,no memory for a unit (piece of %d bytes): dropped\n", __FUNCTION__,
            __LINE__, length);
}

void H264Player::Enqueue(std::vector<uint8_t>&& unit) {
  {
    std::lock_guard<std::mutex> hold(mLock);
    // The subtraction cannot wrap, since mQueuedBytes never exceeds the limit. With 33000000 bytes
    // queued, 554432 of the 33554432 are left, so a unit of 600000 does not fit even if few units
    // wait.
    const bool fits = mQueue.size() < kMaxQueuedUnits &&
                      unit.size() <= kMaxQueuedBytes - mQueuedBytes;
    if (mSkipToKey || !fits) {
      // Later pictures refer to the ones dropped here, so decoding resumes
      // only where the stream can be decoded again.
      if (mSkipToKey && fits && H264UnitAssembler::StartsDecoding(unit.data(), unit.size())) {
        LogPrintf("func:%s,line:%d,%d units dropped while the decoder lagged\n", __FUNCTION__,
                  __LINE__, static_cast<int>(mDroppedInGap));
        mSkipToKey = false;
        mDroppedInGap = 0;
      } else {
        // Logs only at the start of a gap; the units that follow are just counted.
        if (!mSkipToKey) {
          LogPrintf("func:%s,line:%d,decoder lags (%d units, %u bytes queued): dropping until "
                    "the next key picture\n",
                    __FUNCTION__, __LINE__, static_cast<int>(mQueue.size()),
                    static_cast<unsigned>(mQueuedBytes));
        }
        // The unit that overflows the queue is dropped even if it is a key picture: a gap ends
        // only with a later key unit that arrives while mSkipToKey is set and also fits.
        mSkipToKey = true;
        ++mDroppedInGap;
        ++mStats.dropped;
        return;
      }
    }
    // Read before the move, which leaves unit empty. The total grows only after push_back, so a
    // bad_alloc there leaves it matching the queue.
    const size_t bytes = unit.size();
    mQueue.push_back(std::move(unit));
    mQueuedBytes += bytes;
    ++mStats.queued;
  }
  // Signalled after the lock is released, so the woken thread does not run straight into a held
  // mutex.
  SetEvent(mQueueEvent);
}

// Looks at the queue before waiting. Several SetEvent calls may merge into one signal of the
// auto-reset event, but no unit is stranded, because Run keeps calling until the queue is empty.
// After a wait it returns false, woken or timed out, so that the caller checks mRunning first.
bool H264Player::TakeUnit(std::vector<uint8_t>* unit) {
  {
    std::lock_guard<std::mutex> hold(mLock);
    if (!mQueue.empty()) {
      *unit = std::move(mQueue.front());
      mQueue.pop_front();
      mQueuedBytes -= unit->size();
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
      // This path also calls the display for a unit that gave no picture, with a null pointer and
      // size 0; only calls with a picture are counted.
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
  // The flag is atomic, so it can be cleared from this thread; any piece accepted afterwards needs
  // a new SPS or PPS first.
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
  // Repeats count too: one decoded unit followed by a failed one gives decoded 1, failed 1,
  // displayed 2.
  ++mStats.displayed;
}

// Must not be called from the decoder thread, which would wait for itself. A unit being decoded is
// finished first; those still queued are discarded undecoded. A second call, such as the
// destructor's after an explicit one, finds the handles null and skips them.
void H264Player::WaitForDecodeThreadEnd() {
  // Cleared before the event is set, so that the woken thread sees false instead of going back to
  // wait.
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
    mQueuedBytes = 0;
  }
  if (mDecoder) {
    LogPrintf("func:%s,line:%d,%d queued units freed\n", __FUNCTION__, __LINE__,
              static_cast<int>(left));
    // Only after the join, since Run uses the decoder without a lock.
    mDecoder->Uninitialize();
  }
  if (mQueueEvent) {
    CloseHandle(mQueueEvent);
    // From here on H264Display returns at once, because it tests this handle.
    mQueueEvent = nullptr;
  }
  mScaled.clear();
  mScaled.shrink_to_fit();
}

H264Player::Stats H264Player::GetStats() const {
  std::lock_guard<std::mutex> hold(mLock);
  return mStats;
}
