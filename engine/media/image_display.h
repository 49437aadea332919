#ifndef ENGINE_MEDIA_IMAGE_DISPLAY_H_
#define ENGINE_MEDIA_IMAGE_DISPLAY_H_

#include <cstdint>

// Where a decoded stream of the receiver goes: the reverse-stream window or
// the virtual camera. The decoder thread of H264Player calls Display for
// every unit it decoded; the other operations come from the owner.
//
// The order of the virtual operations is fixed; implementations append.
class ImageDisplay {
 public:
  virtual ~ImageDisplay() = default;
  // Ends whatever the display runs on its own; the base has nothing to end.
  virtual void Stop() {}
  // One I420 picture (Y, then U and V with (width + 1) / 2 strides), valid
  // only during the call; picture is null when the unit did not decode. The
  // first argument is always 0. Returns 0 when the picture was taken.
  virtual int Display(int reserved, const uint8_t* picture, int width, int height,
                      int size) = 0;
  virtual int GetWidth() = 0;
  virtual int GetHeight() = 0;
  virtual int PushBlackFrame() = 0;
  virtual int GetWindowWidth() { return 0; }
  virtual int GetWindowHeight() { return 0; }
};

#endif  // ENGINE_MEDIA_IMAGE_DISPLAY_H_
