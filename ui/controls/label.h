// A control that shows one piece of text: a literal text or a language-table
// id, in a font of the global font table, with per-state text colours,
// alignment, padding and the hover fade.
//
// The template is built over ui::Control (a leaf, "Label") and over ui::Box
// (a container that shows the text over its children, "LabelBox"); the
// button, check box, option, progress bar and list item build on it. Both
// instantiations live in label.cpp. UI thread only.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "ui/core/box.h"
#include "ui/core/control.h"

namespace ui {

class IRenderContext;
class StateColorMap;

// Text style of a new label: single line, no clipping, ellipsis at the end.
constexpr UINT kLabelTextStyle = DT_SINGLELINE | DT_NOCLIP | DT_END_ELLIPSIS;

template <typename B>
class LabelTemplate : public B {
 public:
  LabelTemplate();
  ~LabelTemplate() override;

  // Operations added to the base, in contract order.
  // The text as shown: the text id's string when it resolves to one, else
  // the literal text; empty for the id "STRID_NULL".
  virtual std::wstring GetText() const;
  virtual std::string GetUTF8Text() const;
  virtual void SetText(const std::wstring& text);
  virtual void SetUTF8Text(const std::string& text);
  virtual void SetTextId(const std::wstring& id);
  virtual void SetUTF8TextId(const std::string& id);

  SIZE EstimateText(SIZE available, bool* reEstimate) override;
  bool HasHotState() override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void PaintText(IRenderContext* render) override;

  const std::wstring& GetTextId() const { return mTextId; }
  const std::wstring& GetFont() const { return mFontId; }
  // Repaints; the size is not estimated again.
  void SetFont(const std::wstring& fontId);
  UINT GetTextStyle() const { return mTextStyle; }
  void SetTextStyle(UINT style);
  // Colour name of a state ("" when none).
  std::wstring GetStateTextColor(ControlStateType state) const;
  // The hot colour also switches the hover fade on.
  void SetStateTextColor(ControlStateType state, const std::wstring& colorName);
  RECT GetTextPadding() const { return mTextPadding; }
  void SetTextPadding(RECT padding, bool needDpiScale = true);
  bool IsSingleLine() const { return mSingleLine; }
  void SetSingleLine(bool singleLine);
  bool IsLineLimit() const { return mLineLimit; }
  void SetLineLimit(bool lineLimit);

 protected:
  // Auto-sized controls ask their ancestors to lay out again, others repaint.
  void ArrangeOrInvalidate();
  // The text style with DT_SINGLELINE following the single-line flag.
  void SyncSingleLineStyle();
  // The text rectangle: the control's rectangle less the text padding.
  RECT GetTextRect() const;

  std::wstring mFontId;  // empty: the default font
  UINT mTextStyle = kLabelTextStyle;
  bool mSingleLine = true;
  bool mLineLimit = false;
  RECT mTextPadding = {0, 0, 0, 0};
  std::wstring mText;
  std::wstring mTextId;
  std::unique_ptr<StateColorMap> mTextColorMap;
};

extern template class LabelTemplate<Control>;
extern template class LabelTemplate<Box>;

using Label = LabelTemplate<Control>;
using LabelBox = LabelTemplate<Box>;

// The extent of text as the render context measures it (width -1: no limit),
// through the window's back buffer or a scratch context while detached.
RECT MeasureControlText(const Control* control, const std::wstring& text,
                        const std::wstring& fontId, UINT style, int width);

}  // namespace ui
