#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "base/weak_callback.h"

namespace ui {

class Box;
class ControlHost;
class IRenderContext;
class Window;

// Size values shared by every width and height of the control tree: 0 or more
// is a fixed size in physical pixels (already DPI-scaled).
constexpr int kSizeStretch = -1;  // take the space the layout offers
constexpr int kSizeAuto = -2;     // size from content
constexpr int kSizeMaxDefault = 9999999;

enum HorAlignType { kHorAlignLeft = 0, kHorAlignCenter = 1, kHorAlignRight = 2 };
enum VerAlignType { kVerAlignTop = 0, kVerAlignCenter = 1, kVerAlignBottom = 2 };

// Geometric root of every element of the control tree: window, parent,
// requested and bounding sizes, alignment, float, the current rectangle and
// visibility, and the invalidation and re-arrangement protocol. Only
// ui::Control derives from it.
class PlaceHolder : public virtual nbase::SupportWeakCallback {
 public:
  PlaceHolder();
  ~PlaceHolder() override;

  PlaceHolder(const PlaceHolder&) = delete;
  PlaceHolder& operator=(const PlaceHolder&) = delete;

  // The order of these operations is part of the tree's contract: derived
  // classes append after them.
  virtual Window* GetWindow() const;
  virtual void SetWindow(ControlHost* window);
  virtual void SetWindow(ControlHost* window, Box* parent, bool init);
  virtual void Init();
  virtual void DoInit();
  virtual bool IsVisible() const;
  virtual SIZE EstimateSize(SIZE available);
  virtual RECT GetPos(bool containShadow = true) const;
  virtual void SetPos(RECT rect);
  virtual void Arrange();
  virtual void ArrangeAncestor();
  virtual void Invalidate();
  virtual void ArrangeSelf();

  // The seam to the window; null while detached.
  ControlHost* GetHost() const { return mWindow; }
  Box* GetParent() const { return mParent; }

  const std::wstring& GetName() const { return mName; }
  void SetName(const std::wstring& name) { mName = name; }

  int GetFixedWidth() const { return mFixedWidth; }
  int GetFixedHeight() const { return mFixedHeight; }
  // cx: 0 or more, kSizeStretch or kSizeAuto; other negatives are ignored.
  void SetFixedWidth(int cx, bool arrange = true, bool needDpiScale = true);
  void SetFixedHeight(int cy, bool needDpiScale = true);

  int GetMinWidth() const { return mMinWidth; }
  int GetMinHeight() const { return mMinHeight; }
  int GetMaxWidth() const { return mMaxWidth; }
  int GetMaxHeight() const { return mMaxHeight; }
  void SetMinWidth(int cx);
  void SetMinHeight(int cy);
  void SetMaxWidth(int cx);
  void SetMaxHeight(int cy);

  HorAlignType GetHorAlignType() const { return mHorAlign; }
  void SetHorAlignType(HorAlignType align) { mHorAlign = align; }
  VerAlignType GetVerAlignType() const { return mVerAlign; }
  void SetVerAlignType(VerAlignType align) { mVerAlign = align; }

  bool IsFloat() const { return mFloat; }
  void SetFloat(bool isFloat) { mFloat = isFloat; }

  bool IsReEstimateSize() const { return mReEstimate; }
  void SetReEstimateSize(bool reEstimate) { mReEstimate = reEstimate; }
  bool IsArrangePending() const { return mArrangePending; }
  bool IsInternVisible() const { return mInternVisible; }

  bool IsUseCache() const { return mUseCache; }
  void SetUseCache(bool useCache) { mUseCache = useCache; }
  bool IsCacheDirty() const { return mCacheDirty; }
  void SetCacheDirty(bool dirty) { mCacheDirty = dirty; }

  bool IsImageCentered() const { return mImageCentered; }
  void SetImageCentered(bool centered) { mImageCentered = centered; }

  // Scroll position of the nearest scrolling ancestor, (0, 0) when none.
  POINT GetScrollOffset() const;

 protected:
  // Invalidates a rectangle of window client coordinates (before scrolling).
  void InvalidateWindowRect(RECT rect) const;

  std::wstring mName;
  ControlHost* mWindow = nullptr;  // not owned
  Box* mParent = nullptr;          // not owned
  int mFixedWidth = kSizeStretch;
  int mFixedHeight = kSizeStretch;
  int mMinWidth = -1;
  int mMinHeight = -1;
  int mMaxWidth = kSizeMaxDefault;
  int mMaxHeight = kSizeMaxDefault;
  RECT mItemRect = {0, 0, 0, 0};
  HorAlignType mHorAlign = kHorAlignLeft;
  VerAlignType mVerAlign = kVerAlignTop;
  bool mFloat = false;
  bool mReEstimate = true;
  bool mVisible = true;
  bool mInternVisible = true;
  bool mArrangePending = true;
  bool mUseCache = false;
  bool mCacheDirty = false;
  std::unique_ptr<IRenderContext> mCacheRenderContext;  // off-screen copy
  bool mImageCentered = false;
};

// Scales a pixel value with the process DPI scale (nothing when adaptation is
// off or the scale is 100).
int ScaleDpi(int value);
// Scales a rectangle's origin and size separately.
RECT ScaleDpiRect(RECT rect);

}  // namespace ui
