#include "engine/media/mirror_geometry.h"

#include <algorithm>

#include "base/log.h"

namespace {

constexpr double kLandscapeShare = 0.75;
constexpr double kPortraitShareTall = 0.9166666666666666;
constexpr double kPortraitShareShort = 0.875;
constexpr int kTallScreenLines = 960;

// Truncated, rounded up to even and kept within the side limits.
int EvenSide(double value) {
  int n = value > kMirrorPictureMaxSide ? kMirrorPictureMaxSide : static_cast<int>(value);
  n = (n + 1) & ~1;
  return std::clamp(n, kMirrorPictureMinSide, kMirrorPictureMaxSide);
}

uint32_t ClampToStream(float value, float limit) {
  if (!(value > 0)) return 0;  // also NaN
  if (value > limit) value = limit;
  return static_cast<uint32_t>(value);
}

}  // namespace

MirrorSize ComputeMirrorPictureSize(int streamWidth, int streamHeight, int screenWidth,
                                    int screenHeight) {
  if (streamWidth <= 0 || streamHeight <= 0 || screenWidth <= 0 || screenHeight <= 0) {
    return {};
  }
  int w = streamWidth;
  int h = streamHeight;
  const float ratio = static_cast<float>(w) / static_cast<float>(h);
  if (h > w && h > screenHeight) {
    h = screenHeight;
    w = static_cast<int>(static_cast<float>(screenHeight) * ratio);
  } else if (static_cast<double>(w) / h >
             static_cast<double>(screenWidth) / screenHeight) {
    LogPrintf("the screen is wider than the picture\n");
    w = screenWidth;
    h = static_cast<int>(static_cast<float>(screenWidth) / ratio);
  }
  // An extreme aspect ratio can truncate a side to 0.
  w = std::max(w, 1);
  h = std::max(h, 1);
  double pictureWidth;
  double pictureHeight;
  if (w > h) {
    pictureWidth = screenWidth * kLandscapeShare;
    pictureHeight = pictureWidth / w * h;
  } else {
    const double share = screenHeight >= kTallScreenLines ? kPortraitShareTall
                                                          : kPortraitShareShort;
    pictureHeight = screenHeight * share;
    pictureWidth = pictureHeight / h * w;
  }
  return {EvenSide(pictureWidth), EvenSide(pictureHeight)};
}

MirrorMapping MakeMirrorMapping(MirrorSize stream, MirrorSize picture) {
  MirrorMapping m;
  m.pictureWidth = picture.width;
  m.pictureHeight = picture.height;
  if (picture.width > 0) m.scaleX = static_cast<float>(stream.width) / picture.width;
  if (picture.height > 0) m.scaleY = static_cast<float>(stream.height) / picture.height;
  m.destWidth = picture.width;
  m.destHeight = picture.height;
  return m;
}

bool MapMousePoint(const MirrorMapping& m, int windowX, int windowY, MirrorPoint* out) {
  if (m.destWidth <= 0 || m.destHeight <= 0 || m.pictureWidth <= 0 || m.pictureHeight <= 0) {
    return false;
  }
  const int64_t ex = std::clamp(windowX, 0, m.destWidth - 1);
  const int64_t ey = std::clamp(windowY, 0, m.destHeight - 1);
  const int64_t px = (m.pictureWidth * ex) / m.destWidth;
  const int64_t py = (m.pictureHeight * ey) / m.destHeight;
  const float streamW = m.scaleX * m.pictureWidth;
  const float streamH = m.scaleY * m.pictureHeight;
  out->x = ClampToStream(static_cast<float>(px) * m.scaleX, streamW > 1 ? streamW - 1 : 0);
  out->y = ClampToStream(static_cast<float>(py) * m.scaleY, streamH > 1 ? streamH - 1 : 0);
  return true;
}

bool MapFingerPoint(const MirrorMapping& m, float fx, float fy, MirrorPoint* out) {
  if (m.pictureWidth <= 0 || m.pictureHeight <= 0) return false;
  fx = fx > 0 ? (fx < 1 ? fx : 1) : 0;  // NaN becomes 0
  fy = fy > 0 ? (fy < 1 ? fy : 1) : 0;
  const float streamW = m.scaleX * m.pictureWidth;
  const float streamH = m.scaleY * m.pictureHeight;
  out->x = ClampToStream(m.pictureWidth * fx * m.scaleX, streamW > 1 ? streamW - 1 : 0);
  out->y = ClampToStream(m.pictureHeight * fy * m.scaleY, streamH > 1 ? streamH - 1 : 0);
  return true;
}
