#ifndef ENGINE_MEDIA_YUV_CONVERT_H_
#define ENGINE_MEDIA_YUV_CONVERT_H_

#include <cstdint>
#include <vector>

// 32-bit B,G,R,A pictures (rows of srcWidth * 4 bytes, top row first) to I420
// of another size, with libyuv's box filter. Destination layout: Y (dstWidth
// stride), then U and V with (dstWidth + 1) / 2 strides. Returns 0 on success,
// -1 on bad arguments.
int ARGBToI420Scaled(const uint8_t* argb, int32_t srcWidth, int32_t srcHeight,
                     uint8_t* dst, int32_t dstWidth, int32_t dstHeight);

// I420 to I420 with scaling (box filter), both in the layout above.
int I420ScaleCopy(const uint8_t* src, int32_t srcWidth, int32_t srcHeight,
                  uint8_t* dst, int32_t dstWidth, int32_t dstHeight);

// Keeps the intermediate I420 picture between calls so a capture loop does not
// allocate per picture; the scratch grows when a larger source arrives.
class YuvConverter {
 public:
  int Convert(const uint8_t* argb, int32_t srcStride, int32_t srcWidth,
              int32_t srcHeight, uint8_t* dst, int32_t dstWidth,
              int32_t dstHeight);

 private:
  std::vector<uint8_t> mScratch;
};

#endif  // ENGINE_MEDIA_YUV_CONVERT_H_
