// The image model of the UI library.
//
// ImageInfo is one decoded picture (32-bit bitmap frames, frame delays),
// shared by every user of one file through the image cache of
// GlobalResources. ImageAttribute is the parsed image attribute string of a
// layout ("file='a.png' corner='4,4,4,4' fade='128'"), Image one use of a
// picture (attribute, shared decoded data, playback position), and the state
// maps pick what a control paints for each of its states, including the blend
// of normal and hot during the hover fade.
//
// UI thread only, except that an ImageInfo may be released on any thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Gdiplus {
class GpBitmap;
}

namespace ui {

class Control;
class IRenderContext;
enum ControlStateType : int32_t;  // control.h

enum StateImageType : int32_t {
  kStateImageBk = 0,
  kStateImageFore = 1,
  kStateImageSelectedBk = 2,
  kStateImageSelectedFore = 3,
};

// One decoded picture. The frames are owned 32-bit DIB sections.
class ImageInfo {
 public:
  ImageInfo() = default;
  ImageInfo(const ImageInfo&) = delete;
  ImageInfo& operator=(const ImageInfo&) = delete;
  ~ImageInfo();

  // A copy of a 32-bit bitmap whose pixels are premultiplied ARGB (the
  // program's thumbnails). Bitmaps of other depths are converted to 32 bits
  // (opaque); null when the handle is not a readable bitmap.
  static std::unique_ptr<ImageInfo> LoadImageFromBitmap(HBITMAP bitmap, const std::wstring& path);
  // Every frame of a decoded GDI+ bitmap; null on any failure.
  static std::unique_ptr<ImageInfo> LoadImageFromGdiplusBitmap(Gdiplus::GpBitmap* bitmap,
                                                               const std::wstring& path);

  int GetFrameCount() const { return static_cast<int>(mFrames.size()); }
  HBITMAP GetHBitmap(int frame) const;  // null outside the frames
  // Delay of a frame in hundredths of a second; false when the picture has
  // no delay for it.
  bool GetFrameDelay(int frame, uint32_t* delay) const;

  int mWidth = 0;
  int mHeight = 0;
  std::wstring mPath;          // cache key it was loaded under; may be empty
  bool mAlphaChannel = false;  // the pixels carry transparency
  bool mCached = false;        // entered in the image cache
  // Delays of a multi-frame picture (hundredths of a second); never longer
  // than the picture's delay property, so it may hold fewer than the frames.
  std::vector<uint32_t> mFrameDelays;
  std::vector<HBITMAP> mFrames;
};

// The parsed image attribute string.
class ImageAttribute {
 public:
  ImageAttribute() { Init(); }

  void Init();
  // Applies "key='value'" pairs (or a plain file name) to the fields; fields
  // not named keep their values. Parsing stops at the first malformed pair.
  void ModifyAttribute(const std::wstring& text);

  std::wstring mSimpleImageString;  // as set; not empty means the image is set
  std::wstring mImageName;          // file to load
  RECT mDest;                       // relative to the control; any -1: not set
  RECT mSource;                     // any -1: the whole image
  RECT mCorners;                    // nine-grid insets in image pixels
  uint8_t mFade;
  bool mXTiled;
  bool mYTiled;
  int mPlayCount;  // < 0 endless, 0 no playback, n loops
};

// One use of a picture.
class Image : public ImageAttribute {
 public:
  Image() = default;

  // Back to "set": no decoded data, frame 0, not playing. The attribute stays.
  void ClearCache();
  // Display time of the current frame in ms (100 below 30, 50 below 50), 0
  // when there is none.
  int GetCurrentFrameDelay() const;
  // Whether a multi-frame playback may start or go on under the play count.
  bool CanPlay() const;
  // One playback step: the next frame, wrapping to 0 with one more loop.
  void AdvanceFrame();

  std::shared_ptr<ImageInfo> mImageInfo;
  int mCurrentFrame = 0;
  bool mPlaying = false;
  int mCycledCount = 0;
};

// Whether a hover fade is running and how far (0..255) it has come.
struct HotFade {
  bool active = false;
  int hotAlpha = 0;
};

// The images of one kind (background or fore) per control state.
class StateImage {
 public:
  void SetControl(Control* control) { mControl = control; }
  Control* GetControl() const { return mControl; }

  Image& operator[](ControlStateType state);  // an absent state is created empty
  bool PaintStatusImage(IRenderContext* render, ControlStateType state,
                        const std::wstring& modify = L"");
  Image* GetEstimateImage();
  void ClearCache();

  // Fade of the single draw that blends normal into hot when both name the
  // same picture: trunc(hot x a + (1 - a) x normal), a = hotAlpha / 255.
  static int BlendedFade(int normalFade, int hotFade, int hotAlpha);

 private:
  Control* mControl = nullptr;
  std::map<ControlStateType, Image> mStateImages;
};

class StateImageMap {
 public:
  StateImageMap();

  void SetControl(Control* control);
  void SetImage(StateImageType type, ControlStateType state, const std::wstring& imageString);
  // The attribute string set for a type and state ("" when none).
  std::wstring GetImagePath(StateImageType type, ControlStateType state) const;
  bool PaintStatusImage(IRenderContext* render, StateImageType type, ControlStateType state,
                        const std::wstring& modify = L"");
  Image* GetEstimateImage(StateImageType type);
  void ClearCache();

 private:
  std::map<StateImageType, StateImage> mStateImageMap;
};

// Colour names per control state, resolved through the global colour table.
class StateColorMap {
 public:
  void SetControl(Control* control) { mControl = control; }
  Control* GetControl() const { return mControl; }

  std::wstring& operator[](ControlStateType state);
  std::wstring GetColor(ControlStateType state) const;  // "" when none
  bool HasHotColor() const;

  // Fills rect with the colour of state; during the owner's hover fade the hot
  // colour is blended over the normal one.
  void PaintStatusColor(IRenderContext* render, const RECT& rect, ControlStateType state);
  // The same for a given fade (what the owner's animation set says).
  void PaintStatusColor(IRenderContext* render, const RECT& rect, ControlStateType state,
                        const HotFade& fade);

 private:
  Control* mControl = nullptr;
  std::map<ControlStateType, std::wstring> mStateColorMap;
};

}  // namespace ui
