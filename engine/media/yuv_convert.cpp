/*
 * Converts 32-bit pictures to I420 and scales I420 pictures, with libyuv doing the pixel work.
 * Each picture is one contiguous buffer that PlanesOf splits into its Y, U and V planes. A
 * conversion to another size takes two passes: to I420 at the source size in a scratch buffer,
 * then a scaling pass into the destination. The public functions check pointers and sizes before
 * any plane is computed.
 */
#include "engine/media/yuv_convert.h"

#include "engine/media/yuv_frame.h"

#include <libyuv/convert.h>
#include <libyuv/scale.h>

namespace {

struct Planes {
  uint8_t* y;
  uint8_t* u;
  uint8_t* v;
  int yStride;
  int cStride;
};

// The caller's buffer must hold I420Size bytes. A 3x3 picture has 9 bytes of Y, then 2x2 chroma
// planes: U at offset 9, V at 13, 17 bytes in all.
Planes PlanesOf(uint8_t* base, int width, int height) {
  const int cw = I420ChromaWidth(width);
  const int ch = I420ChromaHeight(height);
  uint8_t* u = base + static_cast<size_t>(width) * height;
  uint8_t* v = u + static_cast<size_t>(cw) * ch;
  return {base, u, v, width, cw};
}

// libyuv reads a negative height as a picture to be flipped; refusing it here keeps that out.
bool ValidSizes(int sw, int sh, int dw, int dh) {
  return sw > 0 && sh > 0 && dw > 0 && dh > 0;
}

// scratch is touched only when the sizes differ, and must then hold an I420 picture of the source
// size.
int ConvertInto(const uint8_t* argb, int stride, int sw, int sh, uint8_t* dst,
                int dw, int dh, uint8_t* scratch) {
  Planes out = PlanesOf(dst, dw, dh);
  if (sw == dw && sh == dh) {
    // Same size: no intermediate picture and no scaling pass.
    return libyuv::ARGBToI420(argb, stride, out.y, out.yStride, out.u,
                              out.cStride, out.v, out.cStride, sw, sh) == 0
               ? 0
               : -1;
  }
  Planes mid = PlanesOf(scratch, sw, sh);
  if (libyuv::ARGBToI420(argb, stride, mid.y, mid.yStride, mid.u, mid.cStride,
                         mid.v, mid.cStride, sw, sh) != 0) {
    return -1;
  }
  return libyuv::I420Scale(mid.y, mid.yStride, mid.u, mid.cStride, mid.v,
                           mid.cStride, sw, sh, out.y, out.yStride, out.u,
                           out.cStride, out.v, out.cStride, dw, dh,
                           libyuv::kFilterBox) == 0
             ? 0
             : -1;
}

}  // namespace

int ARGBToI420Scaled(const uint8_t* argb, int32_t srcWidth, int32_t srcHeight,
                     uint8_t* dst, int32_t dstWidth, int32_t dstHeight) {
  // The converter lives for this call only, so each scaling call allocates its scratch anew; a
  // loop should keep a YuvConverter.
  YuvConverter converter;
  return converter.Convert(argb, srcWidth * 4, srcWidth, srcHeight, dst,
                           dstWidth, dstHeight);
}

int I420ScaleCopy(const uint8_t* src, int32_t srcWidth, int32_t srcHeight,
                  uint8_t* dst, int32_t dstWidth, int32_t dstHeight) {
  if (!src || !dst || !ValidSizes(srcWidth, srcHeight, dstWidth, dstHeight)) {
    return -1;
  }
  // Planes has only mutable pointers, hence the cast; the scaler just reads from these.
  Planes in = PlanesOf(const_cast<uint8_t*>(src), srcWidth, srcHeight);
  Planes out = PlanesOf(dst, dstWidth, dstHeight);
  return libyuv::I420Scale(in.y, in.yStride, in.u, in.cStride, in.v,
                           in.cStride, srcWidth, srcHeight, out.y, out.yStride,
                           out.u, out.cStride, out.v, out.cStride, dstWidth,
                           dstHeight, libyuv::kFilterBox) == 0
             ? 0
             : -1;
}

int YuvConverter::Convert(const uint8_t* argb, int32_t srcStride,
                          int32_t srcWidth, int32_t srcHeight, uint8_t* dst,
                          int32_t dstWidth, int32_t dstHeight) {
  // A stride above srcWidth * 4 is accepted, for rows with padding at their end.
  if (!argb || !dst || srcStride < srcWidth * 4 ||
      !ValidSizes(srcWidth, srcHeight, dstWidth, dstHeight)) {
    return -1;
  }
  const bool scaling = srcWidth != dstWidth || srcHeight != dstHeight;
  const size_t need = scaling ? I420Size(srcWidth, srcHeight) : 0;
  // Grows but never shrinks: a 1920x1080 source needs 3110400 bytes, and smaller ones then reuse
  // them.
  if (mScratch.size() < need) mScratch.resize(need);
  return ConvertInto(argb, srcStride, srcWidth, srcHeight, dst, dstWidth,
                     dstHeight, mScratch.data());
}
