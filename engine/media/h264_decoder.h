#ifndef ENGINE_MEDIA_H264_DECODER_H_
#define ENGINE_MEDIA_H264_DECODER_H_

#include <cstdint>
#include <vector>

class ISVCDecoder;
struct TagBufferInfo;

// One OpenH264 decoder for the receiver's reverse stream: one access unit
// (Annex B) in, the picture it completes out, packed as I420 (Y, then U and V
// with (width + 1) / 2 strides).
//
// OpenH264 keeps a picture back until the next unit arrives: to reorder the
// pictures of a non-baseline stream, and after damaged data, to see where an
// access unit ends. The reverse stream is a live picture of the receiver's
// screen, one picture per unit, so the decoder is flushed after every unit:
// every unit shows at once, and nothing waits for the next one.
//
// Never include OpenH264's codec_api.h in a header: it clashes with x264.h.
//
// Threading: used by one thread at a time (the player's decoder thread).
class H264Decoder {
 public:
  H264Decoder();
  ~H264Decoder();
  H264Decoder(const H264Decoder&) = delete;
  H264Decoder& operator=(const H264Decoder&) = delete;

  // False when OpenH264 could not be created or initialised.
  bool IsValid() const { return mDecoder != nullptr; }
  // The packed picture, valid until the next call; null when the unit gave
  // no picture (the failure is logged flag by flag).
  const uint8_t* Decode(const uint8_t* data, int length);
  // Size of the last picture given; -1 x -1 when the last unit gave none.
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  // Bytes of the last picture given.
  size_t PictureSize() const { return mPicture.size(); }
  // Releases OpenH264 (also done by the destructor).
  void Uninitialize();

 private:
  // Packs a picture the decoder gave out; false when it gave none.
  bool Take(uint8_t* const* planes, const TagBufferInfo& info);

  ISVCDecoder* mDecoder = nullptr;
  std::vector<uint8_t> mPicture;  // reallocated when the size changes
  int mWidth = -1;
  int mHeight = -1;
};

#endif  // ENGINE_MEDIA_H264_DECODER_H_
