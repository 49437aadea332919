// The receiver's side of reverse casting, for tests: it announces its
// screen size, encodes a known moving pattern to H.264 with an x264 of its
// own (nothing of the sender's encoder is used) and sends every NAL unit as
// the receiver does, one TYPE_VIDEO_FRAME message per unit, large units cut
// into 131048-byte pieces.
//
// The pattern is a grid of flat colour cells; cell k of picture n has
// palette colour (k + n) mod kPatternColours, so the picture number (mod 8)
// can be read back from any decoded, scaled or displayed copy.
//
// Threading: one test thread at a time.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "tests/support/fake_wire.h"

namespace fake {

class FakeReceiver;

constexpr uint16_t kTypeTvMirrorStop = 9;
constexpr uint16_t kTypeIsSpeaker = 4101;
constexpr uint16_t kTypeTvMirrorSize = 8193;
constexpr uint16_t kTypeVideoFrame = 8194;
constexpr uint16_t kTypeMirrorWindowSize = 16391;
constexpr uint16_t kTypeTouchDown = 16392;
constexpr uint16_t kTypeTouchMove = 16393;
constexpr uint16_t kTypeTouchUp = 16394;
constexpr uint16_t kTypeAnnotation = 28672;
constexpr uint16_t kTypeAnnotationDown = 28674;

// Pieces of a large unit the receiver sends (the last piece is shorter).
constexpr size_t kReversePieceBytes = 131048;

constexpr int kPatternColumns = 4;
constexpr int kPatternRows = 2;
constexpr int kPatternColours = 8;

struct Rgb {
  uint8_t r, g, b;
};
// The palette (black, red, green, blue, yellow, cyan, magenta, white).
Rgb PatternColour(int index);
// Colour index of cell (column, row) in picture n.
int PatternColourIndex(int column, int row, int picture);

// Picture n of the pattern as I420 (Y, then U and V of (w + 1) / 2 columns
// and (h + 1) / 2 rows).
Bytes PatternPicture(int width, int height, int picture);
// Reads the picture number (mod kPatternColours) back from an RGB sampler
// at the cell centres; -1 when the cells do not agree on one number.
// sample(x, y) gives the colour at that point of a width x height picture.
template <typename Sampler>
int ReadPatternNumber(int width, int height, Sampler sample, int tolerance = 60);
// The same from an I420 picture.
int ReadPatternNumberI420(const uint8_t* i420, int width, int height);
// Luma PSNR of two I420 pictures of one size, in dB (99 when identical).
double LumaPsnr(const uint8_t* a, const uint8_t* b, int width, int height);
// RGB of the I420 pixel (BT.601, limited range).
Rgb I420PixelRgb(const uint8_t* i420, int width, int height, int x, int y);

// x264, configured the way a receiver streams its screen: zero latency,
// an IDR with SPS and PPS every keyint pictures, baseline or high profile.
class ReverseStreamEncoder {
 public:
  struct Options {
    int width = 640;
    int height = 360;
    bool highProfile = false;
    int keyint = 30;
    int fps = 30;
  };

  explicit ReverseStreamEncoder(const Options& options);
  ~ReverseStreamEncoder();
  ReverseStreamEncoder(const ReverseStreamEncoder&) = delete;
  ReverseStreamEncoder& operator=(const ReverseStreamEncoder&) = delete;

  bool ok() const;
  // The NAL units (each with its start code) that picture `index` of the
  // pattern encodes to. x264's own banner SEI is left out: a receiver's
  // encoder sends none.
  std::vector<Bytes> EncodePattern(int index);
  std::vector<Bytes> Encode(const Bytes& i420);

 private:
  struct State;
  std::unique_ptr<State> mState;
  Options mOptions;
};

// The pieces the receiver sends for one NAL unit.
std::vector<Bytes> ReceiverPieces(const Bytes& nal);

// Sends TYPE_TV_MIRROR_SIZE (u32 width, u32 height, network order).
bool SendTvMirrorSize(FakeReceiver* fake, uint32_t width, uint32_t height);
// Sends the pieces of every unit as TYPE_VIDEO_FRAME messages; a wire
// chunk above 0 also splits each message into packet fragments.
bool SendReverseUnits(FakeReceiver* fake, const std::vector<Bytes>& units, int chunk = 0);

// --- template definition ---
template <typename Sampler>
int ReadPatternNumber(int width, int height, Sampler sample, int tolerance) {
  int found = -1;
  for (int row = 0; row < kPatternRows; ++row) {
    for (int column = 0; column < kPatternColumns; ++column) {
      const int x = (2 * column + 1) * width / (2 * kPatternColumns);
      const int y = (2 * row + 1) * height / (2 * kPatternRows);
      const Rgb seen = sample(x, y);
      int match = -1;
      for (int c = 0; c < kPatternColours; ++c) {
        const Rgb want = PatternColour(c);
        const int d = std::abs(seen.r - want.r) + std::abs(seen.g - want.g) +
                      std::abs(seen.b - want.b);
        if (d <= tolerance) match = c;
      }
      if (match < 0) return -1;
      const int cell = row * kPatternColumns + column;
      const int number = ((match - cell) % kPatternColours + kPatternColours) % kPatternColours;
      if (found >= 0 && found != number) return -1;
      found = number;
    }
  }
  return found;
}

}  // namespace fake
