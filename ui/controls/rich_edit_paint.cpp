// ui::RichEdit: layout, size estimate, scrolling and painting.
#include <windows.h>
#include <richedit.h>

#include "ui/controls/rich_edit.h"
#include "ui/controls/txt_win_host.h"
#include "ui/core/global_resources.h"
#include "ui/core/layout.h"
#include "ui/core/render_context.h"

namespace ui {

namespace {

// Lays out the edit, passes scroll requests to the text services and paints the result.
// GetTextRect is the shared basis: SetPos gives its rectangle to the host and places bars and
// children by it, and painting clips to it. The text services can change the bars while they take
// a new rectangle, so SetPos computes it again afterwards. Paint draws background and text,
// PaintChild the caret, children and bars. mScrollBarFixing links the two halves: SetPos sets it
// when it keeps a vertical bar, and Paint asks for a new layout once the text fits.
int Width(const RECT& rect) {
  return rect.right - rect.left;
}

int Height(const RECT& rect) {
  return rect.bottom - rect.top;
}

}  // namespace

RECT RichEdit::GetTextRect() const {
  RECT text = mItemRect;
  const RECT padding = GetLayout()->GetPadding();
  text.left += padding.left;
  text.top += padding.top;
  text.right -= padding.right;
  text.bottom -= padding.bottom;
  // A bar takes room only while it has a range, so the result changes as bars come and go. An item
  // from 0 to 200 with padding 5 and a 10-wide bar has its text from 5 to 185.
  if (HasRange(mVerticalScrollBar.get())) text.right -= mVerticalScrollBar->GetFixedWidth();
  if (HasRange(mHorizontalScrollBar.get())) text.bottom -= mHorizontalScrollBar->GetFixedHeight();
  return text;
}

LONG RichEdit::NaturalHeight(LONG width) const {
  return mHost ? mHost->MeasureNaturalHeight(width) : -1;
}

void RichEdit::SetPos(RECT rect) {
  // Control::SetPos may lead to this control being destroyed; the flag tells, and no member may be
  // touched after it has expired.
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  Control::SetPos(rect);
  if (alive.expired()) return;
  rect = mItemRect;
  // Read before the host gets the new rectangle, since that call can itself drop the range.
  const bool verticalHadRange = HasRange(mVerticalScrollBar.get());
  RECT text = GetTextRect();
  if (mHost) {
    mHost->SetClientRect(text);
    // The new rectangle may have made the text services add or drop a bar.
    const RECT now = GetTextRect();
    // If a 10-wide bar appeared during the first call, the right edge moves from 195 to 185 and
    // the host must be told, or text would run under the bar. There is one correction only, so a
    // bar that keeps changing cannot cause a loop.
    if (!::EqualRect(&now, &text)) {
      text = now;
      mHost->SetClientRect(text);
    }
  }

  // A bar the text services dropped while the text may still be taller
  // than the view is kept until a paint shows that the text fits.
  ScrollBar* vertical = mVerticalScrollBar.get();
  if (verticalHadRange && mHost && (vertical->GetScrollRange() == 0 || mScrollBarFixing)) {
    const LONG height = NaturalHeight(Width(text) + vertical->GetFixedWidth());
    if (height > Height(text)) {
      vertical->SetScrollPos(0);
      mScrollBarFixing = true;
    } else if (mScrollBarFixing) {
      vertical->SetScrollRange(0);
      mScrollBarFixing = false;
    }
  }

  if (HasRange(vertical)) {
    // The bar fills the strip GetTextRect left free, inside the padding. It ends at the text's
    // bottom, so it does not overlap the horizontal bar.
    vertical->SetPos(RECT{text.right, text.top, text.right + vertical->GetFixedWidth(),
                          text.bottom});
  }
  ScrollBar* horizontal = mHorizontalScrollBar.get();
  if (HasRange(horizontal)) {
    horizontal->SetPos(RECT{text.left, text.bottom, text.right,
                            text.bottom + horizontal->GetFixedHeight()});
  }
  for (Control* child : GetItems()) {
    if (!child->IsVisible()) continue;
    // Floating children are placed within the whole control; each other child gets the full text
    // rectangle, so several of them overlap.
    if (child->IsFloat()) {
      Layout::SetFloatPos(child, rect);
    } else {
      child->SetPos(text);
    }
  }
}

SIZE RichEdit::EstimateSize(SIZE available) {
  SIZE size = {GetFixedWidth(), GetFixedHeight()};
  if (!mHost) return size;
  const RECT padding = GetLayout()->GetPadding();
  if (size.cx == kSizeAuto) {
    const LONG width = mHost->MeasureNaturalWidth();
    if (width >= 0) size.cx = width + padding.left + padding.right;
  } else if (size.cy == kSizeAuto) {
    // A negative width is not a real size, so the available width stands in. A width of 200 with
    // padding 5 on each side measures the text at 190; the vertical padding is then added to the
    // height. A failed measurement (-1) leaves the size automatic.
    const int outer = size.cx >= 0 ? size.cx : available.cx;
    const LONG height = NaturalHeight(outer - padding.left - padding.right);
    if (height >= 0) size.cy = height + padding.top + padding.bottom;
  }
  return size;
}

// Scrolling ---------------------------------------------------------------------

void RichEdit::SetScrollPos(SIZE pos) {
  ScrollBar* vertical = mVerticalScrollBar.get();
  ScrollBar* horizontal = mHorizontalScrollBar.get();
  if (HasRange(vertical)) {
    const int64_t old = vertical->GetScrollPos();
    vertical->SetScrollPos(pos.cy);
    // The position is read back because the bar may not take the value asked for. Only a real
    // change is sent on to the text services.
    const int64_t now = vertical->GetScrollPos();
    if (now != old) {
      const WPARAM request = MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(now));
      TxSendMessage(WM_VSCROLL, request, 0, nullptr);
      // Plain text may scroll past the asked line when going down: the bar
      // stays where it was asked to be.
      if (!mRich && now > old && vertical->GetScrollPos() > now) vertical->SetScrollPos(now);
    }
  }
  if (HasRange(horizontal)) {
    const int64_t old = horizontal->GetScrollPos();
    horizontal->SetScrollPos(pos.cx);
    const int64_t now = horizontal->GetScrollPos();
    if (now != old) {
      TxSendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(now)), 0,
                    nullptr);
    }
  }
}

void RichEdit::PageUp() {
  // Unlike SetScrollPos, the paging methods move no bar themselves; they only send the request to
  // the text services.
  TxSendMessage(WM_VSCROLL, SB_PAGEUP, 0, nullptr);
}

void RichEdit::PageDown() {
  TxSendMessage(WM_VSCROLL, SB_PAGEDOWN, 0, nullptr);
}

void RichEdit::HomeUp() {
  TxSendMessage(WM_VSCROLL, SB_TOP, 0, nullptr);
}

void RichEdit::PageLeft() {
  TxSendMessage(WM_HSCROLL, SB_PAGELEFT, 0, nullptr);
}

void RichEdit::PageRight() {
  TxSendMessage(WM_HSCROLL, SB_PAGERIGHT, 0, nullptr);
}

void RichEdit::HomeLeft() {
  TxSendMessage(WM_HSCROLL, SB_LEFT, 0, nullptr);
}

void RichEdit::EndRight() {
  TxSendMessage(WM_HSCROLL, SB_RIGHT, 0, nullptr);
}

// Painting ------------------------------------------------------------------------

void RichEdit::Paint(IRenderContext* render, const RECT& paint) {
  RECT update;
  if (!::IntersectRect(&update, &paint, &mItemRect)) return;
  // The background goes first, because the text is drawn over it.
  Control::Paint(render, paint);
  ITextServices* services = mHost ? mHost->GetTextServices() : nullptr;
  if (services) {
    const RECT bounds = mHost->GetControlRect();
    RECTL boundsL = {bounds.left, bounds.top, bounds.right, bounds.bottom};
    services->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, render->GetDC(), nullptr, &boundsL,
                     nullptr, &update, nullptr, 0, TXTVIEW_ACTIVE);
  }
  if (mScrollBarFixing && mVerticalScrollBar) {
    const RECT text = GetTextRect();
    // Uses the same measure as SetPos, text width plus bar width, so both reach the same verdict.
    // A negative height means the measurement failed and must not count as fitting.
    const LONG height = NaturalHeight(Width(text) + mVerticalScrollBar->GetFixedWidth());
    if (height >= 0 && height <= Height(text)) Arrange();
  }
}

void RichEdit::PaintCaret(IRenderContext* render) {
  if (!mCaretVisible || mComposing) return;
  // Without a colour name the caret is opaque black.
  const uint32_t color =
      mCaretColor.empty() ? 0xFF000000u : GlobalResources::GetColorByName(mCaretColor);
  // The caret size starts at zero, so a width of at least 1 keeps the line visible.
  const int width = mCaretSize.cx > 0 ? mCaretSize.cx : 1;
  render->DrawLine(RECT{mCaretPos.x, mCaretPos.y, mCaretPos.x, mCaretPos.y + mCaretSize.cy},
                   width, color);
}

void RichEdit::PaintChild(IRenderContext* render, const RECT& paint) {
  RECT meet;
  if (!::IntersectRect(&meet, &paint, &mItemRect)) return;
  // Drawn before the children and bars, which may therefore cover the caret.
  PaintCaret(render);
  if (!GetItems().empty()) {
    const RECT text = GetTextRect();
    for (Control* child : GetItems()) {
      if (!child->IsVisible()) continue;
      // The clip lasts for one child. Ordinary children are cut to the text rectangle and so stay
      // off the bars; floating ones may use the whole control.
      AutoClip clip(render, child->IsFloat() ? mItemRect : text);
      child->AlphaPaint(render, paint);
    }
  }
  for (ScrollBar* bar : {mVerticalScrollBar.get(), mHorizontalScrollBar.get()}) {
    if (!bar || !bar->IsVisible()) continue;
    const RECT barRect = bar->GetPos();
    if (::IntersectRect(&meet, &paint, &barRect)) bar->AlphaPaint(render, paint);
  }
}

void RichEdit::PaintStatusImage(IRenderContext* render) {
  // A read-only edit gets neither a status image nor the prompt.
  if (mReadOnly) return;
  // The focused image replaces the base class's status image rather than being drawn over it.
  if (IsFocused() && !mFocusedImage.mSimpleImageString.empty()) {
    DrawImage(render, mFocusedImage);
  } else {
    ScrollableBox::PaintStatusImage(render);
  }
  // The prompt needs a colour of its own: with none set it is not drawn, even in an empty edit.
  if (mPromptColor.empty() || GetTextLength() != 0) return;
  const std::wstring prompt = GetPromptText();
  if (prompt.empty()) return;
  const RECT rect = mHost ? mHost->GetControlRect() : GetTextRect();
  render->DrawText(rect, prompt, GlobalResources::GetColorByName(mPromptColor), mFontId,
                   DT_NOCLIP, 255, false);
}

void RichEdit::ClearImageCache() {
  ScrollableBox::ClearImageCache();
  // The base class does not know this image, so its cache has to be cleared here.
  mFocusedImage.ClearCache();
}

}  // namespace ui
