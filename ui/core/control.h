#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "ui/core/event_args.h"
#include "ui/core/place_holder.h"

namespace ui {

class AnimationManager;
class IPath;
class IRenderContext;
class Image;
class StateColorMap;
class StateImageMap;

enum ControlStateType : int32_t {
  kControlStateNormal = 0,
  kControlStateHot = 1,
  kControlStatePushed = 2,
  kControlStateDisabled = 3,
};

enum CursorType : int32_t {
  kCursorArrow = 0,
  kCursorHand = 1,
  kCursorHandIbeam = 2,
};

// Flags of FindControl.
constexpr UINT kFindVisible = 0x00000001;
constexpr UINT kFindEnabled = 0x00000002;
constexpr UINT kFindHitTest = 0x00000004;
constexpr UINT kFindTopFirst = 0x00000008;
constexpr UINT kFindMeFirst = 0x80000000;

class Control;
using FindControlProc = Control* (*)(Control* control, LPVOID data);

// Program data attached to a control; the control owns and deletes it.
class UserDataBase {
 public:
  virtual ~UserDataBase() = default;
};

// Base of every visible element of a window: interaction state, colours,
// images and borders per state, the enabled / mouse / keyboard / focus
// switches, tooltip and user data, the handler lists, the attribute
// vocabulary of layout files and the paint pipeline.
class Control : public PlaceHolder {
 public:
  Control();
  ~Control() override;

  // The order of the virtual operations below is part of the contract of the
  // control tree: derived classes (boxes, the controls layer) append after it.
  using PlaceHolder::SetWindow;
  SIZE EstimateSize(SIZE available) override;
  RECT GetPos(bool containShadow = true) const override;
  void SetPos(RECT rect) override;

  virtual Image* GetEstimateImage();
  virtual CursorType GetCursorType() const;
  virtual std::wstring GetToolTipText() const;
  virtual std::string GetUTF8ToolTipText() const;
  virtual void SetToolTipText(const std::wstring& text);
  virtual void SetUTF8ToolTipText(const std::string& text);
  virtual void SetToolTipTextId(const std::wstring& id);
  virtual void SetUTF8ToolTipTextId(const std::string& id);
  virtual void SetToolTipWidth(int width);
  virtual int GetToolTipWidth() const;
  virtual bool IsContextMenuUsed() const;
  virtual void SetContextMenuUsed(bool used);
  virtual std::wstring GetDataID() const;
  virtual std::string GetUTF8DataID() const;
  virtual void SetDataID(const std::wstring& id);
  virtual void SetUTF8DataID(const std::string& id);
  virtual UserDataBase* GetUserDataBase() const;
  virtual void SetUserDataBase(UserDataBase* userData);
  virtual void SetFadeVisible(bool visible);
  virtual void SetInternVisible(bool visible);
  virtual void SetVisible(bool visible);
  virtual bool IsEnabled() const;
  virtual void SetEnabled(bool enabled);
  virtual bool IsMouseEnabled() const;
  virtual void SetMouseEnabled(bool enabled);
  virtual bool IsKeyboardEnabled() const;
  virtual void SetKeyboardEnabled(bool enabled);
  virtual bool IsFocused() const;
  virtual void SetFocus();
  virtual bool IsAllowTabStop() const;
  virtual bool IsMouseFocused() const;
  virtual void SetMouseFocused(bool focused);
  virtual bool IsActivatable() const;
  virtual void Activate();
  virtual Control* FindControl(FindControlProc visitor, LPVOID data, UINT flags,
                               int scrollX = 0, int scrollY = 0);
  virtual RECT GetMargin() const;
  virtual void SetMargin(RECT margin, bool needDpiScale = true);
  virtual SIZE EstimateText(SIZE available, bool* reEstimate);
  virtual bool IsPointInWithScrollOffset(POINT point) const;
  virtual bool HandleMessageTemplate(EventArgs& args);
  virtual bool HasHotState();
  virtual void SetAttribute(const std::wstring& name, const std::wstring& value);
  virtual void AlphaPaint(IRenderContext* render, const RECT& paint);
  virtual void Paint(IRenderContext* render, const RECT& paint);
  virtual void PaintChild(IRenderContext* render, const RECT& paint);
  virtual void LoadImageCache();
  virtual void UnLoadImageCache();
  virtual void ClearImageCache();
  virtual bool HandleMessage(EventArgs& args);
  virtual bool MouseEnter(EventArgs& args);
  virtual bool MouseLeave(EventArgs& args);
  virtual bool ButtonDown(EventArgs& args);
  virtual bool ButtonUp(EventArgs& args);
  virtual void PaintBkColor(IRenderContext* render);
  virtual void PaintBkImage(IRenderContext* render);
  virtual void PaintStatusColor(IRenderContext* render);
  virtual void PaintStatusImage(IRenderContext* render);
  virtual void PaintText(IRenderContext* render);
  virtual void PaintBorder(IRenderContext* render);

  // Handler lists. Callbacks run in attach order; an empty callback is ignored.
  void AddEventHandler(EventType type, const EventCallback& callback);
  void AddClickHandler(const EventCallback& callback);
  void AddSelectHandler(const EventCallback& callback);
  void AddUnselectHandler(const EventCallback& callback);
  void AddTextChangeHandler(const EventCallback& callback);
  void AddReturnHandler(const EventCallback& callback);
  void AddMouseLeaveHandler(const EventCallback& callback);
  void AddMouseHoverHandler(const EventCallback& callback);
  // Handlers from Event elements of a layout file.
  void AttachXmlEvent(EventType type, const EventCallback& callback);
  // Run when an animated background image has played its count (stop kind 1).
  void AddImagePlayStopHandler(const EventCallback& callback);

  // Fills a record (sender = this control) and runs HandleMessageTemplate.
  bool SendEvent(EventType type, WPARAM wParam = 0, LPARAM lParam = 0, wchar_t keyChar = 0,
                 float pressure = 0.0f, POINT mousePoint = POINT{0, 0});

  ControlStateType GetState() const { return mState; }
  void SetState(ControlStateType state);

  const std::wstring& GetBkColor() const { return mBkColor; }
  void SetBkColor(const std::wstring& colorName);
  std::wstring GetStateColor(ControlStateType state) const;
  void SetStateColor(ControlStateType state, const std::wstring& colorName);
  const std::wstring& GetBorderColor() const { return mBorderColor; }
  void SetBorderColor(const std::wstring& colorName);

  std::wstring GetBkImage() const;
  void SetBkImage(const std::wstring& text);
  std::wstring GetStateImage(ControlStateType state) const;
  void SetStateImage(ControlStateType state, const std::wstring& text);
  std::wstring GetForeStateImage(ControlStateType state) const;
  void SetForeStateImage(ControlStateType state, const std::wstring& text);

  int GetBorderSize() const { return mBorderSize; }
  void SetBorderSize(int size);
  RECT GetSideBorderSize() const { return mSideBorderSize; }
  void SetBorderSize(RECT sides);
  SIZE GetBorderRound() const { return mBorderRound; }
  void SetBorderRound(SIZE round);
  int GetCornerRadius() const { return mCornerRadius; }
  void SetCornerRadius(int radius);

  int GetAlpha() const { return mAlpha; }
  void SetAlpha(int alpha);
  int GetHotAlpha() const { return mHotAlpha; }
  void SetHotAlpha(int alpha);
  POINT GetRenderOffset() const { return mRenderOffset; }
  void SetRenderOffset(POINT offset);
  void SetRenderOffsetX(int x);
  void SetRenderOffsetY(int y);

  bool IsClip() const { return mClip; }
  void SetClip(bool clip) { mClip = clip; }
  bool IsNoFocus() const { return mNoFocus; }
  void SetNoFocus() { mNoFocus = true; }
  bool IsReceivePointer() const { return mReceivePointer; }
  void SetReceivePointer(bool receive) { mReceivePointer = receive; }
  bool IsButtonUpOnFocusLoss() const { return mButtonUpOnFocusLoss; }
  void SetButtonUpOnFocusLoss(bool enabled) { mButtonUpOnFocusLoss = enabled; }
  bool IsImageAutoPlay() const { return mImageAutoPlay; }
  void SetImageAutoPlay(bool autoPlay) { mImageAutoPlay = autoPlay; }
  RECT GetPaintRect() const { return mPaintRect; }

  // Applies the attribute lists of blank-separated class names (global classes
  // first, then the window's own).
  void SetClass(const std::wstring& classNames);
  // Applies name="value" pairs separated by exactly one blank; stops silently
  // at the first pair that breaks the pattern.
  void ApplyAttributeList(const std::wstring& list);

  AnimationManager& GetAnimationManager() { return *mAnimationManager; }

  // Image support of the paint pipeline.
  void GetImage(Image& image) const;
  bool DrawImage(IRenderContext* render, Image& image, const std::wstring& modify = L"",
                 int fade = -1);
  IRenderContext* GetRenderContext();
  void ClearRenderContext();
  void PlayGif();
  void StopGifPlay(int frameSelector = -1);
  void FinishGifPlay();
  int GetGifFrameIndex(int frameSelector) const;

  // The path an image name resolves to (resource path and layout folder for
  // relative names), normalised.
  std::wstring ResolveImagePath(const std::wstring& imageName) const;

 protected:
  // Outcome of running one handler list.
  enum class ListOutcome { kAbsent, kRan, kOwnerGone };
  static ListOutcome RunHandlerList(const EventMap& map, EventType type, EventArgs& args,
                                    const std::weak_ptr<nbase::WeakFlag>& alive, bool* result);

  // Hands an event to the parent's HandleMessageTemplate; true when there is none.
  bool PassToParent(EventArgs& args);

  // Invalidates the union of two item rectangles, clipped by every ancestor.
  void InvalidateMove(const RECT& oldRect, const RECT& newRect);

  EventMap mXmlEventMap;
  EventMap mEventMap;
  EventMap mImagePlayStopMap;
  std::unique_ptr<UserDataBase> mUserData;
  bool mContextMenuUsed = false;
  bool mEnabled = true;
  bool mMouseEnabled = true;
  bool mKeyboardEnabled = true;
  bool mFocused = false;
  bool mMouseFocused = false;
  bool mInResizeNotification = false;
  bool mNoFocus = false;
  bool mClip = true;
  bool mImageAutoPlay = true;
  bool mReceivePointer = true;
  bool mButtonUpOnFocusLoss = false;
  int mBorderSize = 0;
  int mToolTipWidth = 300;
  int mAlpha = 255;
  int mHotAlpha = 0;
  SIZE mEstimateCache = {0, 0};
  POINT mRenderOffset = {0, 0};
  SIZE mBorderRound = {0, 0};
  RECT mMargin = {0, 0, 0, 0};
  RECT mPaintRect = {0, 0, 0, 0};
  RECT mSideBorderSize = {0, 0, 0, 0};
  int mCornerRadius = 0;
  bool mCornerRadiusSet = false;
  std::unique_ptr<IPath> mRoundPath;  // made on the first rounded paint
  CursorType mCursorType = kCursorArrow;
  ControlStateType mState = kControlStateNormal;
  std::wstring mToolTipText;
  std::wstring mToolTipTextId;
  std::wstring mDataId;
  std::wstring mBkColor;
  std::unique_ptr<StateColorMap> mStateColorMap;
  std::unique_ptr<Image> mBkImage;
  std::unique_ptr<StateImageMap> mStateImageMap;
  std::wstring mBorderColor;
  nbase::WeakCallbackFlag mImagePlayFlag;  // frame timer of mBkImage
  std::unique_ptr<AnimationManager> mAnimationManager;
};

}  // namespace ui
