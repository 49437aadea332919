#include "ui/controls/label.h"

#include <algorithm>
#include <type_traits>

#include "base/string_util.h"
#include "ui/core/animation_manager.h"
#include "ui/core/animation_player.h"
#include "ui/core/attribute_util.h"
#include "ui/core/global_resources.h"
#include "ui/core/image.h"
#include "ui/core/lang_string_table.h"
#include "ui/core/render_context.h"
#include "ui/core/render_factory.h"
#include "ui/core/window.h"

namespace ui {

namespace {

constexpr wchar_t kNullTextId[] = L"STRID_NULL";

void SetStyleBits(UINT& style, UINT bits, bool on) {
  if (on) {
    style |= bits;
  } else {
    style &= ~bits;
  }
}

}  // namespace

RECT MeasureControlText(const Control* control, const std::wstring& text,
                        const std::wstring& fontId, UINT style, int width) {
  if (Window* window = control ? control->GetWindow() : nullptr) {
    if (IRenderContext* render = window->GetRenderContext()) {
      return render->MeasureText(text, fontId, style, width);
    }
  }
  // Detached: text metrics depend only on the font and the DC kind (a memory
  // DC, like every window's back buffer), so a scratch context measures
  // exactly as the window's would.
  IRenderFactory* factory = GlobalResources::GetRenderFactory();
  if (!factory) return RECT{0, 0, 0, 0};
  std::unique_ptr<IRenderContext> scratch = factory->CreateRenderContext();
  if (!scratch) return RECT{0, 0, 0, 0};
  return scratch->MeasureText(text, fontId, style, width);
}

template <typename B>
LabelTemplate<B>::LabelTemplate() : mTextColorMap(std::make_unique<StateColorMap>()) {
  mTextColorMap->SetControl(this);
  (*mTextColorMap)[kControlStateNormal] = GlobalResources::GetDefaultTextColor();
  (*mTextColorMap)[kControlStateDisabled] = GlobalResources::GetDefaultDisabledColor();
  if constexpr (std::is_same_v<B, Control>) {
    // A leaf label takes the size of its text; a label box stretches.
    this->mFixedWidth = kSizeAuto;
    this->mFixedHeight = kSizeAuto;
  }
}

template <typename B>
LabelTemplate<B>::~LabelTemplate() = default;

template <typename B>
std::wstring LabelTemplate<B>::GetText() const {
  if (mTextId.empty()) return mText;
  if (mTextId == kNullTextId) return std::wstring();
  std::wstring text = LangStringTable::Instance().GetString(mTextId);
  return text.empty() ? mText : text;
}

template <typename B>
std::string LabelTemplate<B>::GetUTF8Text() const {
  return nbase::WideToUtf8(GetText());
}

template <typename B>
void LabelTemplate<B>::SetText(const std::wstring& text) {
  if (text == mText) return;
  mText = text;
  ArrangeOrInvalidate();
}

template <typename B>
void LabelTemplate<B>::SetUTF8Text(const std::string& text) {
  SetText(nbase::Utf8ToWide(text));
}

template <typename B>
void LabelTemplate<B>::SetTextId(const std::wstring& id) {
  if (id == mTextId) return;
  mTextId = id;
  ArrangeOrInvalidate();
}

template <typename B>
void LabelTemplate<B>::SetUTF8TextId(const std::string& id) {
  SetTextId(nbase::Utf8ToWide(id));
}

template <typename B>
void LabelTemplate<B>::SetFont(const std::wstring& fontId) {
  mFontId = fontId;
  this->Invalidate();
}

template <typename B>
void LabelTemplate<B>::SetTextStyle(UINT style) {
  mTextStyle = style;
  this->Invalidate();
}

template <typename B>
std::wstring LabelTemplate<B>::GetStateTextColor(ControlStateType state) const {
  return mTextColorMap->GetColor(state);
}

template <typename B>
void LabelTemplate<B>::SetStateTextColor(ControlStateType state, const std::wstring& colorName) {
  if (state == kControlStateHot) this->GetAnimationManager().SetFadeHot(true);
  (*mTextColorMap)[state] = colorName;
  this->Invalidate();
}

template <typename B>
void LabelTemplate<B>::SetTextPadding(RECT padding, bool needDpiScale) {
  if (needDpiScale) padding = ScaleDpiRect(padding);
  mTextPadding = padding;
  ArrangeOrInvalidate();
}

template <typename B>
void LabelTemplate<B>::SetSingleLine(bool singleLine) {
  if (singleLine == mSingleLine) return;
  mSingleLine = singleLine;
  this->Invalidate();
}

template <typename B>
void LabelTemplate<B>::SetLineLimit(bool lineLimit) {
  if (lineLimit == mLineLimit) return;
  mLineLimit = lineLimit;
  this->Invalidate();
}

template <typename B>
void LabelTemplate<B>::ArrangeOrInvalidate() {
  if (this->mFixedWidth == kSizeAuto || this->mFixedHeight == kSizeAuto) {
    this->ArrangeAncestor();
  } else {
    this->Invalidate();
  }
}

template <typename B>
void LabelTemplate<B>::SyncSingleLineStyle() {
  SetStyleBits(mTextStyle, DT_SINGLELINE, mSingleLine);
}

template <typename B>
RECT LabelTemplate<B>::GetTextRect() const {
  RECT rect = this->mItemRect;
  rect.left += mTextPadding.left;
  rect.top += mTextPadding.top;
  rect.right -= mTextPadding.right;
  rect.bottom -= mTextPadding.bottom;
  return rect;
}

template <typename B>
SIZE LabelTemplate<B>::EstimateText(SIZE available, bool* reEstimate) {
  SyncSingleLineStyle();
  const int fixedWidth = this->mFixedWidth;
  const int fixedHeight = this->mFixedHeight;
  SIZE result = {0, 0};
  const std::wstring text = GetText();
  if (text.empty()) return result;

  const int paddingX = mTextPadding.left + mTextPadding.right;
  const int paddingY = mTextPadding.top + mTextPadding.bottom;
  // A fixed width wraps the text inside its padding.
  const int widthLimit = fixedWidth < 0 ? 0 : std::max(1, fixedWidth - paddingX);
  RECT measured = MeasureControlText(this, text, mFontId, mTextStyle, widthLimit);
  int width = measured.right - measured.left;
  int height = measured.bottom - measured.top;
  if (fixedWidth == kSizeAuto) result.cx = width + paddingX;
  if (fixedHeight == kSizeAuto) {
    if (!mSingleLine && fixedWidth == kSizeAuto && this->mMaxWidth == kSizeStretch) {
      // A wrapping text of free width: the layout measures it again at the
      // width it can offer.
      if (reEstimate) *reEstimate = true;
      const int avail = available.cx - paddingX;
      // Nothing to wrap into when no width is offered at all.
      if (avail > 0 && avail < width) {
        measured = MeasureControlText(this, text, mFontId, mTextStyle, avail);
        width = avail;
        height = measured.bottom - measured.top;
      }
    } else if (!mSingleLine && fixedWidth == kSizeAuto && this->mMaxWidth >= 0 &&
               width + paddingX > this->mMaxWidth) {
      // A wrapping text wider than its maximum: as high as its lines at that
      // width, and as wide as the widest of them (the room the maximum leaves
      // beside it would part the text from what follows it).
      const int most = this->mMaxWidth - paddingX;
      if (most > 0) {
        measured = MeasureControlText(this, text, mFontId, mTextStyle, most);
        width = std::min(most, static_cast<int>(measured.right - measured.left));
        height = measured.bottom - measured.top;
      }
    }
    result.cx = width + paddingX;
    result.cy = height + paddingY;
  }
  return result;
}

template <typename B>
bool LabelTemplate<B>::HasHotState() {
  return mTextColorMap->HasHotColor() || B::HasHotState();
}

template <typename B>
void LabelTemplate<B>::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"align") {
    // Words are found as substrings ("vcenter" also contains "center") and
    // apply in this order.
    if (value.find(L"left") != std::wstring::npos) {
      mTextStyle &= ~(DT_CENTER | DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
    if (value.find(L"center") != std::wstring::npos) {
      mTextStyle &= ~DT_RIGHT;
      mTextStyle |= DT_CENTER;
    }
    if (value.find(L"right") != std::wstring::npos) {
      mTextStyle &= ~(DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      mTextStyle |= DT_RIGHT;
    }
    if (value.find(L"top") != std::wstring::npos) {
      mTextStyle &= ~(DT_VCENTER | DT_BOTTOM);
      mTextStyle |= DT_SINGLELINE;
    }
    if (value.find(L"vcenter") != std::wstring::npos) {
      mTextStyle &= ~DT_BOTTOM;
      mTextStyle |= DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    }
    if (value.find(L"bottom") != std::wstring::npos) {
      mTextStyle &= ~DT_VCENTER;
      mTextStyle |= DT_BOTTOM | DT_SINGLELINE;
    }
  } else if (name == L"endellipsis") {
    SetStyleBits(mTextStyle, DT_END_ELLIPSIS, IsTrueAttribute(value));
  } else if (name == L"linelimit") {
    SetLineLimit(IsTrueAttribute(value));
  } else if (name == L"singleline") {
    SetSingleLine(IsTrueAttribute(value));
  } else if (name == L"text") {
    SetText(value);
  } else if (name == L"textid") {
    SetTextId(value);
  } else if (name == L"font") {
    SetFont(value);
  } else if (name == L"normaltextcolor") {
    SetStateTextColor(kControlStateNormal, value);
  } else if (name == L"hottextcolor") {
    SetStateTextColor(kControlStateHot, value);
  } else if (name == L"pushedtextcolor") {
    SetStateTextColor(kControlStatePushed, value);
  } else if (name == L"disabledtextcolor") {
    SetStateTextColor(kControlStateDisabled, value);
  } else if (name == L"textpadding") {
    // The reading stops at the end of the value; missing numbers are 0.
    SetTextPadding(ParseRectAttribute(value), true);
  } else {
    B::SetAttribute(name, value);
  }
}

template <typename B>
void LabelTemplate<B>::PaintText(IRenderContext* render) {
  const std::wstring text = GetText();
  if (text.empty()) return;
  const RECT rect = GetTextRect();

  ControlStateType state = this->mState;
  if (state == kControlStatePushed && mTextColorMap->GetColor(kControlStatePushed).empty()) {
    state = kControlStateHot;
  }
  if (state == kControlStateHot && mTextColorMap->GetColor(kControlStateHot).empty()) {
    state = kControlStateNormal;
  }
  if (state == kControlStateDisabled && mTextColorMap->GetColor(kControlStateDisabled).empty()) {
    state = kControlStateNormal;
  }
  SyncSingleLineStyle();

  const std::wstring hotColor = mTextColorMap->GetColor(kControlStateHot);
  const bool fading = this->GetAnimationManager().GetAnimationPlayer(kAnimationHot) != nullptr;
  if (fading && (state == kControlStateNormal || state == kControlStateHot) &&
      !hotColor.empty()) {
    // The hover fade: the normal text, with the hot text blended over it as
    // the hot alpha rises.
    const std::wstring normalColor = mTextColorMap->GetColor(kControlStateNormal);
    if (!normalColor.empty()) {
      render->DrawText(rect, text, GlobalResources::GetColorByName(normalColor), mFontId,
                       mTextStyle, 255, mLineLimit);
    }
    const int hotAlpha = this->GetHotAlpha();
    if (hotAlpha > 0) {
      render->DrawText(rect, text, GlobalResources::GetColorByName(hotColor), mFontId,
                       mTextStyle, static_cast<uint8_t>(std::min(hotAlpha, 255)), mLineLimit);
    }
    return;
  }
  const uint32_t color = GlobalResources::GetColorByName(mTextColorMap->GetColor(state));
  render->DrawText(rect, text, color, mFontId, mTextStyle, 255, mLineLimit);
}

template class LabelTemplate<Control>;
template class LabelTemplate<Box>;

}  // namespace ui
