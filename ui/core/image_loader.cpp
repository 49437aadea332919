// Decoding pictures into ui::ImageInfo (the GDI+ half of image.h).
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "ui/core/gdiplus_api.h"
#include "ui/core/image.h"

namespace ui {
namespace {

constexpr PROPID kFrameDelayTag = 0x5100;

// The 32-bit top-down pixels of a bitmap, converted by GDI when it has
// another depth; empty when GDI cannot read it.
std::vector<uint32_t> ReadPixels32(HBITMAP bitmap, int width, int height) {
  std::vector<uint32_t> pixels;
  if (width <= 0 || height <= 0) return pixels;
  pixels.resize(static_cast<size_t>(width) * height);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC dc = ::CreateCompatibleDC(nullptr);
  const int lines = ::GetDIBits(dc, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
  ::DeleteDC(dc);
  if (lines != height) pixels.clear();
  return pixels;
}

bool AnyPixelTranslucent(HBITMAP frame) {
  BITMAP bm = {};
  if (!::GetObjectW(frame, sizeof(bm), &bm)) return false;
  for (uint32_t pixel : ReadPixels32(frame, bm.bmWidth, bm.bmHeight)) {
    if ((pixel >> 24) != 0xFF) return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<ImageInfo> ImageInfo::LoadImageFromBitmap(HBITMAP bitmap,
                                                          const std::wstring& path) {
  BITMAP bm = {};
  if (!bitmap || !::GetObjectW(bitmap, sizeof(bm), &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0)
    return nullptr;
  const int width = bm.bmWidth;
  const int height = bm.bmHeight;

  // Rows are read through GDI with their real stride and orientation; a
  // bitmap of another depth is converted to 32 bits and made opaque rather
  // than being taken as 32-bit pixels it does not have.
  std::vector<uint32_t> pixels = ReadPixels32(bitmap, width, height);
  if (pixels.empty() && bm.bmBitsPixel == 32 && bm.bmWidthBytes == width * 4) {
    // A DIB section still selected into a DC cannot go through GetDIBits.
    pixels.resize(static_cast<size_t>(width) * height);
    const LONG bytes = width * height * 4;
    if (::GetBitmapBits(bitmap, bytes, pixels.data()) != bytes) pixels.clear();
  }
  if (pixels.empty()) {
    LogPrintf("LoadImageFromBitmap: unreadable bitmap (%d bits per pixel)\n", bm.bmBitsPixel);
    return nullptr;
  }
  if (bm.bmBitsPixel != 32) {
    for (uint32_t& pixel : pixels) pixel |= 0xFF000000u;
  }

  ScopedBitmap image;
  if (gdip::GdipCreateBitmapFromScan0(width, height, 0, PixelFormat32bppARGB, nullptr,
                                      image.out()) != Gdiplus::Ok)
    return nullptr;
  Gdiplus::GpRect all(0, 0, width, height);
  Gdiplus::BitmapData data = {};
  if (gdip::GdipBitmapLockBits(image.get(), &all, Gdiplus::ImageLockModeWrite,
                               PixelFormat32bppPARGB, &data) != Gdiplus::Ok)
    return nullptr;
  for (int y = 0; y < height; ++y) {
    std::memcpy(static_cast<uint8_t*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride,
                pixels.data() + static_cast<size_t>(y) * width, static_cast<size_t>(width) * 4);
  }
  gdip::GdipBitmapUnlockBits(image.get(), &data);
  return LoadImageFromGdiplusBitmap(image.get(), path);
}

std::unique_ptr<ImageInfo> ImageInfo::LoadImageFromGdiplusBitmap(Gdiplus::GpBitmap* bitmap,
                                                                 const std::wstring& path) {
  if (!bitmap) return nullptr;
  UINT width = 0;
  UINT height = 0;
  if (gdip::GdipGetImageWidth(bitmap, &width) != Gdiplus::Ok ||
      gdip::GdipGetImageHeight(bitmap, &height) != Gdiplus::Ok)
    return nullptr;

  UINT frameCount = 1;
  UINT dimensionCount = 0;
  if (gdip::GdipImageGetFrameDimensionsCount(bitmap, &dimensionCount) == Gdiplus::Ok &&
      dimensionCount > 0) {
    std::vector<GUID> dimensions(dimensionCount);
    if (gdip::GdipImageGetFrameDimensionsList(bitmap, dimensions.data(), dimensionCount) ==
        Gdiplus::Ok) {
      UINT count = 0;
      if (gdip::GdipImageGetFrameCount(bitmap, &dimensions[0], &count) == Gdiplus::Ok && count > 0)
        frameCount = count;
    }
  }

  auto info = std::make_unique<ImageInfo>();
  if (frameCount > 1) {
    UINT size = 0;
    if (gdip::GdipGetPropertyItemSize(bitmap, kFrameDelayTag, &size) != Gdiplus::Ok ||
        size < sizeof(Gdiplus::PropertyItem))
      return nullptr;
    std::vector<uint8_t> buffer(size);
    auto* item = reinterpret_cast<Gdiplus::PropertyItem*>(buffer.data());
    if (gdip::GdipGetPropertyItem(bitmap, kFrameDelayTag, size, item) != Gdiplus::Ok)
      return nullptr;
    // Only as many delays as the property really holds (and the buffer has):
    // a damaged file may list fewer than it has frames.
    const uint8_t* values = static_cast<const uint8_t*>(item->value);
    const uint8_t* bufferEnd = buffer.data() + buffer.size();
    size_t count = item->length / sizeof(uint32_t);
    if (values < buffer.data() || values > bufferEnd) count = 0;
    else count = std::min<size_t>(count, (bufferEnd - values) / sizeof(uint32_t));
    count = std::min<size_t>(count, frameCount);
    info->mFrameDelays.resize(count);
    if (count) std::memcpy(info->mFrameDelays.data(), values, count * sizeof(uint32_t));
  }

  for (UINT frame = 0; frame < frameCount; ++frame) {
    if (frameCount > 1 &&
        gdip::GdipImageSelectActiveFrame(bitmap, &Gdiplus::FrameDimensionTime, frame) !=
            Gdiplus::Ok)
      return nullptr;
    HBITMAP hbitmap = nullptr;
    if (gdip::GdipCreateHBITMAPFromBitmap(bitmap, &hbitmap, 0xFF000000) != Gdiplus::Ok ||
        !hbitmap)
      return nullptr;
    info->mFrames.push_back(hbitmap);
  }

  info->mWidth = static_cast<int>(width);
  info->mHeight = static_cast<int>(height);
  info->mPath = path;

  Gdiplus::PixelFormat format = 0;
  gdip::GdipGetImagePixelFormat(bitmap, &format);
  info->mAlphaChannel = (format & PixelFormatAlpha) != 0;
  if (format & PixelFormatIndexed) {
    INT paletteSize = 0;
    if (gdip::GdipGetImagePaletteSize(bitmap, &paletteSize) == Gdiplus::Ok && paletteSize > 0) {
      std::vector<uint8_t> buffer(paletteSize);
      auto* palette = reinterpret_cast<Gdiplus::ColorPalette*>(buffer.data());
      if (gdip::GdipGetImagePalette(bitmap, palette, paletteSize) == Gdiplus::Ok)
        info->mAlphaChannel = (palette->Flags & Gdiplus::PaletteFlagsHasAlpha) != 0;
    }
  } else if (format == PixelFormat32bppARGB) {
    // The format says nothing: only a pixel that is not opaque does.
    info->mAlphaChannel = false;
    for (HBITMAP frame : info->mFrames) {
      if (AnyPixelTranslucent(frame)) {
        info->mAlphaChannel = true;
        break;
      }
    }
  }
  return info;
}

}  // namespace ui
