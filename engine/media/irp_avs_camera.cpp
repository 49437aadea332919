#include "engine/media/irp_avs_camera.h"

#include <cstring>

#include "base/log.h"
#include "engine/devices/device_io.h"
#include "engine/devices/driver_helper.h"
#include "engine/media/yuv_convert.h"
#include "engine/net/byte_order.h"

namespace {

constexpr double kWideRatio = 1.7777777777777777;  // 16:9
// Sizes beyond this are not a camera picture; refused rather than allocated.
constexpr int32_t kMaxSide = 8192;

bool UsableSize(int32_t width, int32_t height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
}

}  // namespace

int32_t I420PictureBytes(int32_t width, int32_t height) {
  return width * height + 2 * ((width + 1) / 2) * ((height + 1) / 2);
}

IRPAVSCamera::~IRPAVSCamera() {
  LogPrintf("func:%s,line:%d\n", "IRPAVSCamera::~IRPAVSCamera", __LINE__);
  if (mDevice != INVALID_HANDLE_VALUE) CurrentDeviceIo().Close(mDevice);
}

bool IRPAVSCamera::Open() {
  std::lock_guard<std::mutex> hold(mLock);
  if (mDevice == INVALID_HANDLE_VALUE) {
    mDevice = CurrentDeviceIo().OpenPath(DriverHelper::kCameraDevicePath,
                                         GENERIC_READ | GENERIC_WRITE, 0);
  }
  return mDevice != INVALID_HANDLE_VALUE;
}

bool IRPAVSCamera::IsOpen() const {
  std::lock_guard<std::mutex> hold(mLock);
  return mDevice != INVALID_HANDLE_VALUE;
}

bool IRPAVSCamera::QueryFirstSize() {
  std::lock_guard<std::mutex> hold(mLock);
  if (mDevice == INVALID_HANDLE_VALUE) return false;
  DriverFrame frame;
  DWORD returned = 0;
  if (!CurrentDeviceIo().Control(mDevice, kFirstSizeCode, nullptr, 0, &frame, sizeof(frame),
                                 &returned) ||
      !UsableSize(frame.width, frame.height)) {
    LogPrintf("func:%s,line:%d,no picture size from the camera driver\n",
              "IRPAVSCamera::QueryFirstSize", __LINE__);
    return false;
  }
  mDriverFrame = frame;
  return FitBufferLocked();
}

bool IRPAVSCamera::IsInUse() {
  std::lock_guard<std::mutex> hold(mLock);
  return QueryDeviceFlag(mDevice, kInUseCode);
}

bool IRPAVSCamera::QueryCurrentSizeLocked() {
  DriverFrame frame;
  DWORD returned = 0;
  if (!CurrentDeviceIo().Control(mDevice, kCurrentSizeCode, nullptr, 0, &frame, sizeof(frame),
                                 &returned)) {
    return false;
  }
  mDriverFrame = frame;
  return true;
}

bool IRPAVSCamera::FitBufferLocked() {
  if (!UsableSize(mDriverFrame.width, mDriverFrame.height)) return false;
  const int32_t need =
      static_cast<int32_t>(kHeaderBytes) + I420PictureBytes(mDriverFrame.width, mDriverFrame.height);
  // The driver may ask for a larger size than it first reported.
  if (mFrame.size() < static_cast<size_t>(need)) mFrame.resize(need);
  mFrameBytes = need;
  return true;
}

int IRPAVSCamera::WriteLocked() {
  const int32_t bytes = mFrameBytes - static_cast<int32_t>(kHeaderBytes);
  uint8_t* header = mFrame.data();
  WriteLe32(header, static_cast<uint32_t>(mDriverFrame.width));
  WriteLe32(header + 4, static_cast<uint32_t>(mDriverFrame.height));
  WriteLe32(header + 8, 0);
  // The count of the picture that follows, which has the driver's size.
  WriteLe32(header + 12, static_cast<uint32_t>(bytes));
  DWORD returned = 0;
  if (CurrentDeviceIo().Control(mDevice, kWriteCode, mFrame.data(), static_cast<DWORD>(mFrameBytes),
                                nullptr, 0, &returned)) {
    return 0;
  }
  const DWORD error = GetLastError();
  LogPrintf("摄像头数据写入失败\n");
  if (error == kErrorNoPresentSource) {
    LogPrintf("GetLastError() == ERROR_GRAPHICS_INVALID_VIDEO_PRESENT_SOURCE\n");
    return 1;
  }
  return 0;
}

int IRPAVSCamera::Display(int, const uint8_t* picture, int width, int height, int size) {
  if (!picture || size <= 0) {
    LogPrintf("推送的ZADE摄像头画面是空或数据大小无效,返回\n");
    return -1;
  }
  std::lock_guard<std::mutex> hold(mLock);
  if (mDevice == INVALID_HANDLE_VALUE) return 2;
  if (mFrame.empty()) {
    mStreaming = false;
    return 3;
  }
  mStreaming = true;
  if (!UsableSize(width, height) || size < I420PictureBytes(width, height)) {
    LogPrintf("func:%s,line:%d,picture %dx%d of %d bytes refused\n", "IRPAVSCamera::Display",
              __LINE__, width, height, size);
    return -1;
  }
  QueryCurrentSizeLocked();
  if (!FitBufferLocked()) return -1;

  // The picture centred in a 16:9 frame: bars left and right, or above and
  // below when the picture is wider than 16:9.
  int32_t boxWidth = static_cast<int32_t>(height * kWideRatio + 0.5);
  int32_t boxHeight = height;
  if (boxWidth < width) {
    boxWidth = width;
    boxHeight = static_cast<int32_t>(width / kWideRatio + 0.5);
    if (boxHeight < height) boxHeight = height;
  }
  const int32_t boxYBytes = boxWidth * boxHeight;
  const int32_t boxChromaWidth = (boxWidth + 1) / 2;
  const int32_t boxChromaBytes = boxChromaWidth * ((boxHeight + 1) / 2);
  mBoxed.assign(static_cast<size_t>(boxYBytes), 0);
  mBoxed.resize(static_cast<size_t>(boxYBytes) + 2 * boxChromaBytes, 128);

  const int32_t left = (boxWidth - width) / 2;
  const int32_t top = (boxHeight - height) / 2;
  for (int32_t row = 0; row < height; ++row) {
    std::memcpy(&mBoxed[static_cast<size_t>(top + row) * boxWidth + left],
                picture + static_cast<size_t>(row) * width, width);
  }
  const int32_t chromaWidth = (width + 1) / 2;
  const int32_t chromaHeight = (height + 1) / 2;
  const uint8_t* srcU = picture + static_cast<size_t>(width) * height;
  const uint8_t* srcV = srcU + static_cast<size_t>(chromaWidth) * chromaHeight;
  uint8_t* dstU = &mBoxed[boxYBytes];
  uint8_t* dstV = dstU + boxChromaBytes;
  for (int32_t row = 0; row < chromaHeight; ++row) {
    const size_t at = static_cast<size_t>(top / 2 + row) * boxChromaWidth + left / 2;
    std::memcpy(dstU + at, srcU + static_cast<size_t>(row) * chromaWidth, chromaWidth);
    std::memcpy(dstV + at, srcV + static_cast<size_t>(row) * chromaWidth, chromaWidth);
  }

  if (I420ScaleCopy(mBoxed.data(), boxWidth, boxHeight, mFrame.data() + kHeaderBytes,
                    mDriverFrame.width, mDriverFrame.height) != 0) {
    return -1;
  }
  return WriteLocked();
}

int IRPAVSCamera::PushBlackFrame() {
  std::lock_guard<std::mutex> hold(mLock);
  if (mDevice == INVALID_HANDLE_VALUE) return 2;
  if (mFrame.empty()) return 3;
  QueryCurrentSizeLocked();
  if (!FitBufferLocked()) return -1;
  const int32_t luma = mDriverFrame.width * mDriverFrame.height;
  uint8_t* data = mFrame.data() + kHeaderBytes;
  std::memset(data, 16, luma);
  std::memset(data + luma, 128, mFrameBytes - kHeaderBytes - luma);
  return WriteLocked();
}

int IRPAVSCamera::GetWidth() {
  std::lock_guard<std::mutex> hold(mLock);
  return mDriverFrame.width;
}

int IRPAVSCamera::GetHeight() {
  std::lock_guard<std::mutex> hold(mLock);
  return mDriverFrame.height;
}

bool IRPAVSCamera::IsStreaming() const {
  std::lock_guard<std::mutex> hold(mLock);
  return mStreaming;
}

IRPAVSCamera::DriverFrame IRPAVSCamera::CurrentDriverFrame() const {
  std::lock_guard<std::mutex> hold(mLock);
  return mDriverFrame;
}
