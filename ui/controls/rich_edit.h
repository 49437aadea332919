// The text-entry control ("RichEdit" in layouts): a scrollable box that
// hosts the platform's windowless rich-edit text services through its own
// text host (txt_win_host.h). The text services keep the text, selection
// and undo history and draw into the window's device context; the control
// feeds them its rectangle, the focus, keys, mouse input and scroll
// positions, and turns their notifications into control events. It adds a
// prompt text shown while the edit is empty, a focused-state image, a caret
// blinked by the UI timer service, a digits-only mode (typing and pasting),
// Return and Tab events, and the touch keyboard on a tap.
//
// Without text services (library missing or failing) the control still
// paints its background and images; GetText is empty and SetText only
// stores. The host's style is taken when the control initialises: style
// attributes applied later change only the control's field. UI thread only.
#pragma once

#include <windows.h>
#include <richedit.h>

#include <map>
#include <memory>
#include <string>

#include "base/weak_callback.h"
#include "ui/controls/scrollable_box.h"
#include "ui/core/image.h"
#include "ui/core/rich_edit_kind.h"

namespace ui {

class CTxtWinHost;

// How the edit reads the modifier keys (GetKeyState, GetAsyncKeyState).
// Tests install their own to press Shift, Ctrl or Tab without real input.
struct KeyStateFunctions {
  SHORT(WINAPI* keyState)(int virtualKey) = nullptr;
  SHORT(WINAPI* asyncKeyState)(int virtualKey) = nullptr;
};

class RichEdit : public ScrollableBox, public RichEditKind {
 public:
  static constexpr int kDefaultTextLimit = 32767;
  static constexpr int kCaretBlinkMs = 500;
  static constexpr wchar_t kDefaultTextColor[] = L"textdefaultcolor";

  RichEdit();
  ~RichEdit() override;

  // Overrides of the scrollable box and control.
  void DoInit() override;
  SIZE EstimateSize(SIZE available) override;
  void SetPos(RECT rect) override;
  void SetEnabled(bool enabled) override;
  bool IsAllowTabStop() const override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void Paint(IRenderContext* render, const RECT& paint) override;
  void PaintChild(IRenderContext* render, const RECT& paint) override;
  void ClearImageCache() override;
  bool HandleMessage(EventArgs& args) override;
  void PaintStatusImage(IRenderContext* render) override;
  void SetScrollPos(SIZE pos) override;
  void PageUp() override;
  void PageDown() override;
  void HomeUp() override;
  void PageLeft() override;
  void PageRight() override;
  void HomeLeft() override;
  void EndRight() override;

  // Operations added after the scrollable box's, in contract order.
  virtual void SetTextColor(const std::wstring& colorName);
  virtual std::string GetUTF8Text() const;
  virtual void SetUTF8Text(const std::string& text);
  // S_FALSE without text services.
  virtual HRESULT TxSendMessage(UINT message, WPARAM wParam, LPARAM lParam,
                                LRESULT* result) const;
  virtual void OnTxNotify(DWORD code, void* data);
  // Delivers kEventTextChange to the control itself.
  virtual void OnTextChange();

  // The tab seam of the window (rich_edit_kind.h).
  bool IsWantTab() const override { return mWantTab; }

  // Text ----------------------------------------------------------------
  std::wstring GetText() const;
  // Stored; once initialised it replaces the whole text (no undo).
  void SetText(const std::wstring& text);
  std::wstring GetSelText() const;
  // Selects from start to end (-1: to the end); (-1, 0) removes the selection.
  void SetSel(LONG start, LONG end);
  CHARRANGE GetSel() const;
  void ReplaceSel(const std::wstring& text, bool canUndo);
  int GetTextLength() const;
  int GetLimitText() const { return mLimitText; }
  // The most characters the text services keep.
  void SetLimitText(int limit);

  // Look ---------------------------------------------------------------
  const std::wstring& GetFont() const { return mFontId; }
  void SetFont(const std::wstring& fontId);
  const std::wstring& GetTextColor() const { return mCurrentColor; }
  const std::wstring& GetNormalTextColor() const { return mNormalColor; }
  const std::wstring& GetDisabledTextColor() const { return mDisabledColor; }
  std::wstring GetPromptText() const;
  void SetPromptText(const std::wstring& text);
  void SetPromptTextId(const std::wstring& id);
  const std::wstring& GetPromptColor() const { return mPromptColor; }
  void SetPromptColor(const std::wstring& colorName);
  const std::wstring& GetCaretColor() const { return mCaretColor; }
  // 0 top, 1 centre, 2 bottom.
  int GetTextVerAlign() const { return mTextVerAlign; }

  // Flags --------------------------------------------------------------
  DWORD GetHostStyle() const { return mHostStyle; }
  bool IsRich() const { return mRich; }
  void SetRich(bool rich);
  bool IsReadOnly() const { return mReadOnly; }
  bool IsPassword() const { return mPassword; }
  bool IsNumberOnly() const { return mNumberOnly; }
  bool IsWantReturnMsg() const { return mWantReturnMsg; }
  bool IsReturnMsgWantCtrl() const { return mReturnMsgWantCtrl; }
  bool IsInitialised() const { return mInitialised; }
  bool HasTextServices() const { return mHost != nullptr; }
  CTxtWinHost* GetTxtHost() const { return mHost.get(); }

  // Caret and timers (called by the host) --------------------------------
  void ShowCaret(bool show);
  bool IsCaretVisible() const { return mCaretVisible; }
  bool IsComposing() const { return mComposing; }
  void SetCaretPos(int x, int y);
  POINT GetCaretPos() const { return mCaretPos; }
  void SetCaretSize(int width, int height);
  SIZE GetCaretSize() const { return mCaretSize; }
  // A repeating timer that sends WM_TIMER (id) to the text services; a
  // running one of the same id is replaced.
  void StartTxTimer(UINT id, UINT intervalMs);
  void StopTxTimer(UINT id);
  size_t GetTxTimerCount() const { return mTxTimers.size(); }

  // The text rectangle given to the text services (window coordinates).
  RECT GetTextRect() const;
  bool IsScrollBarFixing() const { return mScrollBarFixing; }

  // Installs the modifier-key readers; null members go back to the system's.
  static void SetKeyStateFunctions(const KeyStateFunctions& functions);

 protected:
  // Input (rich_edit_input.cpp).
  bool OnKeyDown(EventArgs& args);
  bool OnChar(EventArgs& args);
  // Pastes the digits of the clipboard text in number-only mode; true when
  // the key is dealt with (pasted or nothing to paste).
  bool PasteDigitsOnly();
  void ForwardMouse(UINT message, const EventArgs& args);
  void OnSetFocusEvent();
  void OnKillFocusEvent();
  void ActivateInPlace();
  static bool IsKeyDown(int virtualKey);
  static bool IsAsyncKeyDown(int virtualKey);

  // Painting and layout helpers (rich_edit_paint.cpp).
  void PaintCaret(IRenderContext* render);
  // The text's natural height at a width; -1 without text services.
  LONG NaturalHeight(LONG width) const;

 private:
  void ApplyStyleBit(DWORD bit, const std::wstring& value);
  void SetScrollBarAttribute(bool vertical, const std::wstring& value);

  // Gives the control's reference back after shutting the host down.
  struct HostRelease {
    void operator()(CTxtWinHost* host) const;
  };

  std::unique_ptr<CTxtWinHost, HostRelease> mHost;
  bool mScrollBarFixing = false;
  bool mWantTab = true;
  bool mWantReturnMsg = false;
  bool mReturnMsgWantCtrl = false;
  bool mRich = false;
  bool mReadOnly = false;
  bool mPassword = false;
  bool mNumberOnly = false;
  bool mInitialised = false;
  bool mCaretVisible = false;
  bool mComposing = false;
  POINT mCaretPos = {0, 0};
  SIZE mCaretSize = {0, 0};
  std::wstring mFontId;
  int mLimitText = kDefaultTextLimit;
  DWORD mHostStyle = ES_MULTILINE;
  int mTextVerAlign = 0;
  std::wstring mCurrentColor = kDefaultTextColor;
  std::wstring mNormalColor = kDefaultTextColor;
  std::wstring mDisabledColor = kDefaultTextColor;
  std::wstring mPromptColor;
  std::wstring mCaretColor;
  std::wstring mText;
  std::wstring mPromptText;
  std::wstring mPromptTextId;
  nbase::WeakCallbackFlag mCaretBlinkFlag;
  std::map<UINT, std::unique_ptr<nbase::WeakCallbackFlag>> mTxTimers;
  Image mFocusedImage;
};

}  // namespace ui
