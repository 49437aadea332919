/*
 * Adds a selected state to the button: activation flips it, and every change goes through one
 * setter that notifies the window and repaints. While unselected, all painting is left to the
 * button; while selected, the status colour, images and text come from a second set of values. The
 * selected colours have a map of their own, whereas the selected images share the control's image
 * map under separate types. Attributes from a layout end in the same setters that code calls.
 */
#include "ui/controls/check_box.h"

#include "ui/core/attribute_util.h"
#include "ui/core/control_host.h"
#include "ui/core/global_resources.h"
#include "ui/core/image.h"
#include "ui/core/render_context.h"

namespace ui {

template <typename B>
CheckBoxTemplate<B>::CheckBoxTemplate() : mSelectedColorMap(std::make_unique<StateColorMap>()) {
  mSelectedColorMap->SetControl(this);
  this->mTextStyle = kButtonTextStyle;
}

template <typename B>
CheckBoxTemplate<B>::~CheckBoxTemplate() = default;

// Setting the present state again does nothing: no event and no repaint. The new state is stored
// before the event goes out, so a handler that asks sees the new value. Without a window the state
// changes silently, even when fireEvent is true.
template <typename B>
void CheckBoxTemplate<B>::Selected(bool select, bool fireEvent) {
  if (select == mSelected) return;
  mSelected = select;
  if (this->mWindow && fireEvent) {
    const std::weak_ptr<nbase::WeakFlag> alive = this->ObtainWeakFlag();
    this->mWindow->NotifyControl(this, select ? kEventSelect : kEventUnselect, 0, 0);
    // A handler may have deleted the check box.
    if (alive.expired()) return;
  }
  this->Invalidate();
}

// The button's own image decides the size, and the selected background is used only when there is
// none. The choice ignores mSelected, so toggling does not switch the image used for the estimate.
template <typename B>
Image* CheckBoxTemplate<B>::GetEstimateImage() {
  if (Image* image = B::GetEstimateImage()) return image;
  return this->mStateImageMap->GetEstimateImage(kStateImageSelectedBk);
}

// Replaces the button's activation, so a check box reports select or unselect here and sends no
// kEventClick.
template <typename B>
void CheckBoxTemplate<B>::Activate() {
  if (!this->IsActivatable()) return;
  Selected(!mSelected, true);
}

// True if either set has a hot colour, whatever the present selection, so the answer holds after a
// toggle too.
template <typename B>
bool CheckBoxTemplate<B>::HasHotState() {
  return mSelectedColorMap->HasHotColor() || ButtonTemplate<B>::HasHotState();
}

template <typename B>
void CheckBoxTemplate<B>::SetSelectedTextColor(const std::wstring& colorName) {
  mSelectedTextColor = colorName;
  this->Invalidate();
}

template <typename B>
std::wstring CheckBoxTemplate<B>::GetSelectedStateColor(ControlStateType state) const {
  return mSelectedColorMap->GetColor(state);
}

template <typename B>
void CheckBoxTemplate<B>::SetSelectedStateColor(ControlStateType state,
                                                const std::wstring& colorName) {
  (*mSelectedColorMap)[state] = colorName;
  this->Invalidate();
}

template <typename B>
std::wstring CheckBoxTemplate<B>::GetSelectedStateImage(ControlStateType state) const {
  return this->mStateImageMap->GetImagePath(kStateImageSelectedBk, state);
}

template <typename B>
void CheckBoxTemplate<B>::SetSelectedStateImage(ControlStateType state,
                                                const std::wstring& imageString) {
  this->mStateImageMap->SetImage(kStateImageSelectedBk, state, imageString);
  // The selected background can be the image the size is estimated from, so a change may need a
  // new layout and not just a repaint.
  this->ArrangeOrInvalidate();
}

template <typename B>
std::wstring CheckBoxTemplate<B>::GetSelectedForeStateImage(ControlStateType state) const {
  return this->mStateImageMap->GetImagePath(kStateImageSelectedFore, state);
}

template <typename B>
void CheckBoxTemplate<B>::SetSelectedForeStateImage(ControlStateType state,
                                                    const std::wstring& imageString) {
  this->mStateImageMap->SetImage(kStateImageSelectedFore, state, imageString);
  this->ArrangeOrInvalidate();
}

namespace {

struct StateName {
  const wchar_t* name;
  ControlStateType state;
};

// Attribute name = prefix + state word + suffix.
bool MatchStateAttribute(const std::wstring& name, const wchar_t* prefix, const wchar_t* suffix,
                         ControlStateType* state) {
  static const StateName kStates[] = {{L"normal", kControlStateNormal},
                                      {L"hot", kControlStateHot},
                                      {L"pushed", kControlStatePushed},
                                      {L"disabled", kControlStateDisabled}};
  for (const StateName& entry : kStates) {
    // The whole name must match, so "selectedhotimage" is "selected" + "hot" + "image" and gives
    // the hot state. On a miss, state keeps its old value.
    if (name == std::wstring(prefix) + entry.name + suffix) {
      *state = entry.state;
      return true;
    }
  }
  return false;
}

}  // namespace

template <typename B>
void CheckBoxTemplate<B>::SetAttribute(const std::wstring& name, const std::wstring& value) {
  ControlStateType state = kControlStateNormal;
  if (name == L"selected") {
    Selected(IsTrueAttribute(value), true);
  } else if (MatchStateAttribute(name, L"selected", L"image", &state)) {
    SetSelectedStateImage(state, value);
  } else if (name == L"selectedtextcolor") {
    SetSelectedTextColor(value);
  } else if (MatchStateAttribute(name, L"selected", L"color", &state)) {
    SetSelectedStateColor(state, value);
  } else if (MatchStateAttribute(name, L"selectedfore", L"image", &state)) {
    // The order of these branches does not matter: "selectedforehotimage" fails the plain
    // "selected" test above because "forehot" is no state word, and "selectedtextcolor" fails the
    // colour test in the same way.
    SetSelectedForeStateImage(state, value);
  } else {
    ButtonTemplate<B>::SetAttribute(name, value);
  }
}

template <typename B>
void CheckBoxTemplate<B>::PaintStatusColor(IRenderContext* render) {
  if (!mSelected) {
    ButtonTemplate<B>::PaintStatusColor(render);
    return;
  }
  mSelectedColorMap->PaintStatusColor(render, this->mPaintRect, this->mState);
}

template <typename B>
void CheckBoxTemplate<B>::PaintStatusImage(IRenderContext* render) {
  if (!mSelected) {
    ButtonTemplate<B>::PaintStatusImage(render);
    return;
  }
  // The foreground is drawn second so that it lies on top of the background. The images of the
  // unselected state are not drawn at all.
  this->mStateImageMap->PaintStatusImage(render, kStateImageSelectedBk, this->mState);
  this->mStateImageMap->PaintStatusImage(render, kStateImageSelectedFore, this->mState);
}

template <typename B>
void CheckBoxTemplate<B>::PaintText(IRenderContext* render) {
  if (!mSelected) {
    ButtonTemplate<B>::PaintText(render);
    return;
  }
  const std::wstring text = this->GetText();
  if (text.empty()) return;
  // The selected text colour wins over the normal one, and a disabled colour, if set, wins over
  // both. With red for selected and grey for disabled, a selected box is drawn red while enabled
  // and grey while disabled. Hot and pushed text colours play no part while selected.
  std::wstring colorName = mSelectedTextColor.empty()
                               ? this->mTextColorMap->GetColor(kControlStateNormal)
                               : mSelectedTextColor;
  if (!this->IsEnabled()) {
    // Without a disabled colour the text keeps the colour chosen above.
    const std::wstring disabled = this->mTextColorMap->GetColor(kControlStateDisabled);
    if (!disabled.empty()) colorName = disabled;
  }
  this->SyncSingleLineStyle();
  render->DrawText(this->GetTextRect(), text, GlobalResources::GetColorByName(colorName),
                   this->mFontId, this->mTextStyle, 255, false);
}

template class CheckBoxTemplate<Control>;
template class CheckBoxTemplate<Box>;

}  // namespace ui
