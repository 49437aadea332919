#include "tests/engine/media/casting/capture_run.h"

#include <chrono>

#include "engine/media/yuv_frame.h"

namespace test {

uint8_t CapturedPicture::YAt(double fx, double fy) const {
  const int x = static_cast<int>(fx * width);
  const int y = static_cast<int>(fy * height);
  return i420[static_cast<size_t>(y) * width + x];
}

uint8_t CapturedPicture::UAt(double fx, double fy) const {
  const int cw = I420ChromaWidth(width);
  const int x = static_cast<int>(fx * width) / 2;
  const int y = static_cast<int>(fy * height) / 2;
  return i420[static_cast<size_t>(width) * height + static_cast<size_t>(y) * cw + x];
}

uint8_t CapturedPicture::VAt(double fx, double fy) const {
  const int cw = I420ChromaWidth(width);
  const int ch = I420ChromaHeight(height);
  const int x = static_cast<int>(fx * width) / 2;
  const int y = static_cast<int>(fy * height) / 2;
  return i420[static_cast<size_t>(width) * height + static_cast<size_t>(cw) * ch +
              static_cast<size_t>(y) * cw + x];
}

CaptureRun::CaptureRun(ScreenRecoder* capturer) : mCapturer(capturer) {}

CaptureRun::~CaptureRun() { Stop(); }

void CaptureRun::Start() {
  mCapturer->ClearStopRequest();
  mThread = std::thread([this] {
    mResult = mCapturer->StartRecorder(&CaptureRun::OnFrame, this);
    mEnded = true;
    mChanged.notify_all();
  });
}

void CaptureRun::Stop() {
  mCapturer->RequestStop();
  if (mThread.joinable()) mThread.join();
}

int32_t CaptureRun::OnFrame(ScreenRecoder*, YuvFrame* frame, void* user) {
  auto* self = static_cast<CaptureRun*>(user);
  CapturedPicture picture;
  picture.width = frame->width;
  picture.height = frame->height;
  picture.i420.assign(frame->data, frame->data + I420Size(frame->width, frame->height));
  {
    std::lock_guard<std::mutex> hold(self->mLock);
    self->mPictures.push_back(std::move(picture));
    if (self->mPictures.size() > 50) self->mPictures.erase(self->mPictures.begin());
  }
  self->mChanged.notify_all();
  return 0;
}

bool CaptureRun::WaitPictures(size_t count, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mLock);
  size_t seen = 0;
  return mChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    seen = mPictures.size();
    return seen >= count || mEnded.load();
  }) && mPictures.size() >= count;
}

bool CaptureRun::WaitEnded(int timeoutMs) {
  std::unique_lock<std::mutex> lock(mLock);
  return mChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return mEnded.load(); });
}

std::vector<CapturedPicture> CaptureRun::Pictures() const {
  std::lock_guard<std::mutex> hold(mLock);
  return mPictures;
}

size_t CaptureRun::Count() const {
  std::lock_guard<std::mutex> hold(mLock);
  return mPictures.size();
}

}  // namespace test
