#include "ui/core/image.h"

#include <cwchar>

#include "ui/core/dpi_scaler.h"

namespace ui {
namespace {

// Four decimal integers, each starting one character after the end of the
// previous one, so any single separator works ("0,0,40,40"). Missing numbers
// read as 0; the scan never goes past the end of the value.
RECT ReadFourIntegers(const std::wstring& value) {
  long numbers[4] = {0, 0, 0, 0};
  const wchar_t* p = value.c_str();
  const wchar_t* end = p + value.size();
  for (long& number : numbers) {
    if (p >= end) break;
    wchar_t* stop = nullptr;
    number = std::wcstol(p, &stop, 10);
    p = (stop < end) ? stop + 1 : end;
  }
  return RECT{numbers[0], numbers[1], numbers[2], numbers[3]};
}

}  // namespace

// ImageAttribute ---------------------------------------------------------

void ImageAttribute::Init() {
  mSimpleImageString.clear();
  mImageName.clear();
  mDest = RECT{-1, -1, -1, -1};
  mSource = RECT{-1, -1, -1, -1};
  mCorners = RECT{0, 0, 0, 0};
  mFade = 255;
  mXTiled = false;
  mYTiled = false;
  mPlayCount = -1;
}

void ImageAttribute::ModifyAttribute(const std::wstring& text) {
  if (text.empty()) return;
  bool scaleDest = true;  // "destscale" affects only a "dest" after it
  const size_t n = text.size();
  size_t p = 0;
  auto skipBlanks = [&] {
    while (p < n && text[p] <= L' ') ++p;
  };
  for (;;) {
    skipBlanks();
    const size_t keyStart = p;
    while (p < n && text[p] != L'=' && text[p] > L' ') ++p;
    const std::wstring key = text.substr(keyStart, p - keyStart);
    skipBlanks();
    if (p >= n || text[p] != L'=') return;
    ++p;
    skipBlanks();
    if (p >= n || text[p] != L'\'') return;
    ++p;
    const size_t valueStart = p;
    while (p < n && text[p] != L'\'') ++p;
    if (p >= n) return;  // unterminated value: the pair is dropped
    const std::wstring value = text.substr(valueStart, p - valueStart);
    ++p;

    if (!value.empty()) {
      if (key == L"file" || key == L"res") {
        mImageName = value;
      } else if (key == L"destscale") {
        scaleDest = (value == L"true");
      } else if (key == L"dest") {
        mDest = ReadFourIntegers(value);
        if (scaleDest) DpiScaler::Instance()->ScaleRect(mDest);
      } else if (key == L"source") {
        mSource = ReadFourIntegers(value);
      } else if (key == L"corner") {
        mCorners = ReadFourIntegers(value);
      } else if (key == L"fade") {
        mFade = static_cast<uint8_t>(std::wcstoul(value.c_str(), nullptr, 10) & 0xFF);
      } else if (key == L"xtiled") {
        mXTiled = (value == L"true");
      } else if (key == L"ytiled") {
        mYTiled = (value == L"true");
      } else if (key == L"playcount") {
        mPlayCount = static_cast<int>(std::wcstol(value.c_str(), nullptr, 10));
      }
    }

    // Pairs are separated by one blank (more are skipped); anything else ends.
    if (p < n && text[p] == L' ' && p + 1 < n) {
      ++p;
      continue;
    }
    return;
  }
}

// Image ------------------------------------------------------------------

void Image::ClearCache() {
  mCurrentFrame = 0;
  mPlaying = false;
  mImageInfo.reset();
  mCycledCount = 0;
}

int Image::GetCurrentFrameDelay() const {
  if (!mImageInfo || mCurrentFrame < 0 || mCurrentFrame >= mImageInfo->GetFrameCount()) return 0;
  uint32_t delay = 0;
  if (!mImageInfo->GetFrameDelay(mCurrentFrame, &delay)) return 0;
  const int ms = static_cast<int>(delay) * 10;
  if (ms < 30) return 100;
  if (ms < 50) return 50;
  return ms;
}

bool Image::CanPlay() const {
  if (!mImageInfo || mImageInfo->GetFrameCount() < 2) return false;
  if (mPlayCount < 0) return true;
  if (mPlayCount == 0) return mPlaying;
  return mCycledCount < mPlayCount;
}

void Image::AdvanceFrame() {
  const int count = mImageInfo ? mImageInfo->GetFrameCount() : 0;
  if (count == 0) return;
  ++mCurrentFrame;
  if (mCurrentFrame >= count) {
    mCurrentFrame = 0;
    ++mCycledCount;
  }
}

// ImageInfo --------------------------------------------------------------

ImageInfo::~ImageInfo() {
  for (HBITMAP frame : mFrames) {
    if (frame) ::DeleteObject(frame);
  }
}

HBITMAP ImageInfo::GetHBitmap(int frame) const {
  if (frame < 0 || frame >= GetFrameCount()) return nullptr;
  return mFrames[frame];
}

bool ImageInfo::GetFrameDelay(int frame, uint32_t* delay) const {
  if (frame < 0 || static_cast<size_t>(frame) >= mFrameDelays.size()) return false;
  *delay = mFrameDelays[frame];
  return true;
}

}  // namespace ui
