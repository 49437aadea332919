#ifndef ENGINE_MEDIA_H264_PLAYER_H_
#define ENGINE_MEDIA_H264_PLAYER_H_

#include <winsock2.h>  // before windows.h, as every engine header does
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/media/h264_unit_assembler.h"

class H264Decoder;
class ImageDisplay;
class YUVPlayer;

// Plays one H.264 stream of the receiver into an ImageDisplay: the pieces
// the dispatcher hands over become access units in a queue, a decoder thread
// of its own decodes them and gives every picture to the display. For the
// reverse-stream window (a YUVPlayer) each picture is first scaled to the
// size the window shows; other displays get the decoded size.
//
// Threads: H264Display on the dispatcher thread (network receive or dongle
// reader); the decoder thread calls the display; WaitForDecodeThreadEnd from
// the owner, once the display no longer draws (ImageDisplay::Stop).
class H264Player {
 public:
  // Units and bytes waiting for the decoder at most; beyond either the
  // stream is cut until its next key picture rather than growing without
  // bound. The bytes bound is what matters: one unit may be megabytes, and a
  // 32-bit process has no room for 90 of those.
  static constexpr size_t kMaxQueuedUnits = 90;
  static constexpr size_t kMaxQueuedBytes = 32u * 1024 * 1024;

  struct Stats {
    uint64_t queued = 0;    // units handed to the decoder thread
    uint64_t decoded = 0;   // units that gave a picture
    uint64_t failed = 0;    // units that gave none
    uint64_t dropped = 0;   // units dropped: decoder lag or no memory
    uint64_t displayed = 0; // Display calls with a picture
  };

  // display is not owned and must stay valid until WaitForDecodeThreadEnd
  // has returned.
  explicit H264Player(ImageDisplay* display);
  ~H264Player();
  H264Player(const H264Player&) = delete;
  H264Player& operator=(const H264Player&) = delete;

  // One piece of the received stream (see H264UnitAssembler). A piece that
  // cannot be held for want of memory is dropped with its unit and logged,
  // and the stream waits for its next key picture.
  void H264Display(const uint8_t* unit, int length);
  // Ends the decoder thread (waits for it), drops what is still queued and
  // releases the decoder. Idempotent.
  void WaitForDecodeThreadEnd();

  bool IsRunning() const { return mRunning.load(); }
  bool IsWindow() const { return mWindowPlayer != nullptr; }
  bool ParameterSetsSeen() const { return mAssembler.ParameterSetsSeen(); }
  Stats GetStats() const;

 private:
  static unsigned __stdcall H264DecoderThreadfunc(void* self);
  void Run();
  bool TakeUnit(std::vector<uint8_t>* unit);
  void Enqueue(std::vector<uint8_t>&& unit);
  void DropForWantOfMemory(int length);
  void ShowWindowPicture(const uint8_t* decoded, int width, int height);

  std::unique_ptr<H264Decoder> mDecoder;  // used by the decoder thread only
  ImageDisplay* mDisplay;                 // not owned
  YUVPlayer* mWindowPlayer = nullptr;     // mDisplay when it is the window
  HANDLE mThread = nullptr;
  HANDLE mQueueEvent = nullptr;  // auto reset, one signal per queued unit
  std::atomic<bool> mRunning{false};

  mutable std::mutex mLock;  // the queue and the counters
  std::deque<std::vector<uint8_t>> mQueue;
  size_t mQueuedBytes = 0;   // the sizes of the units in mQueue
  bool mSkipToKey = false;   // dropping until the next key picture
  uint64_t mDroppedInGap = 0;
  Stats mStats;

  H264UnitAssembler mAssembler;  // dispatcher thread

  // Window path, decoder thread only: the picture at the window's size.
  std::vector<uint8_t> mScaled;
  int mScaledWidth = 0;
  int mScaledHeight = 0;
  bool mScaledValid = false;  // a picture was scaled into it
};

#endif  // ENGINE_MEDIA_H264_PLAYER_H_
