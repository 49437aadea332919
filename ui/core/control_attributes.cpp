// The attribute vocabulary of layout files for ui::Control, class lists and
// attribute lists.
#include "ui/core/control.h"

#include <cwchar>

#include "base/log.h"
#include "base/string_util.h"
#include "ui/core/animation_manager.h"
#include "ui/core/attribute_util.h"
#include "ui/core/control_host.h"
#include "ui/core/global_resources.h"

namespace ui {

namespace {

// "stretch", "auto" or an integer.
int ParseSizeValue(const std::wstring& value) {
  // The two words become marker values and skip the integer parser; EstimateSize tests for
  // kSizeAuto to decide which sides it has to measure.
  if (value == L"stretch") return kSizeStretch;
  if (value == L"auto") return kSizeAuto;
  return ParseIntAttribute(value);
}

// Matches exactly, case included. On an unknown name it returns false and leaves *state unwritten,
// so callers must check the result before reading it.
bool ParseStateName(const std::wstring& value, ControlStateType* state) {
  if (value == L"normal") {
    *state = kControlStateNormal;
  } else if (value == L"hot") {
    *state = kControlStateHot;
  } else if (value == L"pushed") {
    *state = kControlStatePushed;
  } else if (value == L"disabled") {
    *state = kControlStateDisabled;
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Names are compared exactly, one after another, and values go to the matching setter where there
// is one. Overrides such as ChildBox::SetAttribute take their own names first and pass the rest
// down to here. Attributes act in the order they arrive, so a later one overrides an earlier one
// for the same property.
void Control::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"class") {
    // The class is expanded on the spot through this same function: attributes applied after it
    // override the class, those applied before it are overridden.
    SetClass(value);
  } else if (name == L"imageCenter") {
    // Only the two exact words count; any other value keeps the current setting. The alignment
    // branches below treat unknown words the same way.
    if (value == L"true") {
      mImageCentered = true;
    } else if (value == L"false") {
      mImageCentered = false;
    }
  } else if (name == L"halign") {
    // The alignment members are written directly, so no new layout is requested from here.
    if (value == L"left") {
      mHorAlign = kHorAlignLeft;
    } else if (value == L"center") {
      mHorAlign = kHorAlignCenter;
    } else if (value == L"right") {
      mHorAlign = kHorAlignRight;
    }
  } else if (name == L"valign") {
    if (value == L"top") {
      mVerAlign = kVerAlignTop;
    } else if (value == L"center") {
      mVerAlign = kVerAlignCenter;
    } else if (value == L"bottom") {
      mVerAlign = kVerAlignBottom;
    }
  } else if (name == L"margin") {
    // The value is in unscaled units; passing true makes SetMargin do the scaling, exactly once.
    SetMargin(ParseRectAttribute(value), true);
  } else if (name == L"bkcolor" || name == L"bkcolor1") {
    // Drops leading blanks and control characters, so " white" finds the colour "white". Trailing
    // ones stay, and a value of blanks alone gives an empty name.
    size_t start = 0;
    while (start < value.size() && value[start] <= L' ') ++start;
    SetBkColor(value.substr(start));
  } else if (name == L"bordersize") {
    // The comma decides the form: "2" sets one width for the whole border and clears the per-side
    // widths, while "1,0,1,0" sets the sides and leaves mBorderSize alone.
    if (value.find(L',') == std::wstring::npos) {
      SetBorderSize(ParseIntAttribute(value));
      mSideBorderSize = RECT{0, 0, 0, 0};
    } else {
      SetBorderSize(ParseRectAttribute(value));
    }
  } else if (name == L"borderround") {
    SetBorderRound(ParseSizeAttribute(value));
  } else if (name == L"rectangeround") {
    // Unlike borderround just above, this value is not DPI-scaled on its way into the member.
    SetCornerRadius(ParseIntAttribute(value));
  } else if (name == L"width") {
    // Width, height and the maximum sizes accept "stretch" and "auto"; the minimum sizes below
    // take integers only.
    SetFixedWidth(ParseSizeValue(value));
  } else if (name == L"height") {
    SetFixedHeight(ParseSizeValue(value));
  } else if (name == L"maxwidth") {
    SetMaxWidth(ParseSizeValue(value));
  } else if (name == L"maxheight") {
    SetMaxHeight(ParseSizeValue(value));
  } else if (name == L"minwidth") {
    SetMinWidth(ParseIntAttribute(value));
  } else if (name == L"minheight") {
    SetMinHeight(ParseIntAttribute(value));
  } else if (name == L"state") {
    // Left uninitialised on purpose of the check below: it is read only after ParseStateName has
    // reported success.
    ControlStateType state;
    if (ParseStateName(value, &state)) SetState(state);
  } else if (name == L"cursortype") {
    if (value == L"arrow") {
      mCursorType = kCursorArrow;
    } else if (value == L"hand") {
      mCursorType = kCursorHand;
    } else if (value == L"ibeam") {
      mCursorType = kCursorHandIbeam;
    }
  } else if (name == L"renderoffset") {
    // Scaled here because SetRenderOffset stores what it is given.
    const POINT offset = ParsePointAttribute(value);
    SetRenderOffset(POINT{ScaleDpi(offset.x), ScaleDpi(offset.y)});
  } else if (name == L"normalcolor") {
    SetStateColor(kControlStateNormal, value);
  } else if (name == L"hotcolor") {
    SetStateColor(kControlStateHot, value);
  } else if (name == L"pushedcolor") {
    SetStateColor(kControlStatePushed, value);
  } else if (name == L"disabledcolor") {
    SetStateColor(kControlStateDisabled, value);
  } else if (name == L"bordercolor") {
    SetBorderColor(value);
  } else if (name == L"leftbordersize") {
    // Written without a setter, hence the scaling and Invalidate here. The other three sides keep
    // their widths, but a later "bordersize" without a comma resets all four to 0.
    mSideBorderSize.left = ScaleDpi(ParseIntAttribute(value));
    Invalidate();
  } else if (name == L"topbordersize") {
    mSideBorderSize.top = ScaleDpi(ParseIntAttribute(value));
    Invalidate();
  } else if (name == L"rightbordersize") {
    mSideBorderSize.right = ScaleDpi(ParseIntAttribute(value));
    Invalidate();
  } else if (name == L"bottombordersize") {
    mSideBorderSize.bottom = ScaleDpi(ParseIntAttribute(value));
    Invalidate();
  } else if (name == L"bkimage") {
    SetBkImage(value);
  } else if (name == L"name") {
    SetName(value);
  } else if (name == L"tooltiptext") {
    SetToolTipText(value);
  } else if (name == L"tooltiptextid") {
    SetToolTipTextId(value);
  } else if (name == L"dataid") {
    SetDataID(value);
  } else if (name == L"enabled") {
    SetEnabled(IsTrueAttribute(value));
  } else if (name == L"mouse") {
    SetMouseEnabled(IsTrueAttribute(value));
  } else if (name == L"keyboard") {
    SetKeyboardEnabled(IsTrueAttribute(value));
  } else if (name == L"visible") {
    SetVisible(IsTrueAttribute(value));
  } else if (name == L"fadevisible") {
    SetFadeVisible(IsTrueAttribute(value));
  } else if (name == L"float") {
    const bool isFloat = IsTrueAttribute(value);
    // Floating changes how the parent places the control, so a real change needs a new layout;
    // repeating the same value costs nothing.
    if (isFloat != mFloat) {
      mFloat = isFloat;
      ArrangeAncestor();
    }
  } else if (name == L"menu") {
    SetContextMenuUsed(IsTrueAttribute(value));
  } else if (name == L"cache") {
    mUseCache = IsTrueAttribute(value);
  } else if (name == L"nofocus") {
    mNoFocus = true;  // any value counts
  } else if (name == L"alpha") {
    SetAlpha(ParseIntAttribute(value));
  } else if (name == L"normalimage") {
    SetStateImage(kControlStateNormal, value);
  } else if (name == L"hotimage") {
    SetStateImage(kControlStateHot, value);
  } else if (name == L"pushedimage") {
    SetStateImage(kControlStatePushed, value);
  } else if (name == L"disabledimage") {
    SetStateImage(kControlStateDisabled, value);
  } else if (name == L"forenormalimage") {
    SetForeStateImage(kControlStateNormal, value);
  } else if (name == L"forehotimage") {
    SetForeStateImage(kControlStateHot, value);
  } else if (name == L"forepushedimage") {
    SetForeStateImage(kControlStatePushed, value);
  } else if (name == L"foredisabledimage") {
    SetForeStateImage(kControlStateDisabled, value);
  } else if (name == L"fadealpha") {
    // The fade switches only configure the animation manager; no animation is started from these
    // branches.
    mAnimationManager->SetFadeAlpha(IsTrueAttribute(value));
  } else if (name == L"fadehot") {
    mAnimationManager->SetFadeHot(IsTrueAttribute(value));
  } else if (name == L"fadewidth") {
    mAnimationManager->SetFadeWidth(IsTrueAttribute(value));
  } else if (name == L"fadeheight") {
    mAnimationManager->SetFadeHeight(IsTrueAttribute(value));
  } else if (name == L"fadeinoutxfromleft") {
    // The second argument picks the edge: false for left or top, true for right or bottom.
    mAnimationManager->SetFadeInoutX(IsTrueAttribute(value), false);
  } else if (name == L"fadeinoutxfromright") {
    mAnimationManager->SetFadeInoutX(IsTrueAttribute(value), true);
  } else if (name == L"fadeinoutyfromtop") {
    mAnimationManager->SetFadeInoutY(IsTrueAttribute(value), false);
  } else if (name == L"fadeinoutyfrombottom") {
    mAnimationManager->SetFadeInoutY(IsTrueAttribute(value), true);
  } else if (name == L"receivepointer") {
    SetReceivePointer(IsTrueAttribute(value));
  } else {
    // An unknown name is logged with its value and otherwise ignored, so the attributes after it
    // still apply.
    LogPrintfW(L"%s%s\n%s\n", L"未找到控件的属性:", name.c_str(), value.c_str());
  }
}

void Control::SetClass(const std::wstring& classNames) {
  // Classes are applied from left to right: for "a b" with a width in both, the width of b
  // remains.
  for (const std::wstring& className : nbase::SplitString(classNames, L" ")) {
    std::wstring list = GlobalResources::GetClassAttributes(className);
    // The window is asked only when the global list is empty, so a global class hides a window
    // class of the same name. Before the control has a window, only global classes can be found.
    if (list.empty() && mWindow) list = mWindow->GetClassAttributes(className);
    if (!list.empty()) ApplyAttributeList(list);
  }
}

void Control::ApplyAttributeList(const std::wstring& list) {
  ForEachListedAttribute(list, [this](const std::wstring& name, const std::wstring& value) {
    // SetAttribute is virtual, so a list can also hold names that only the derived class knows,
    // such as "xmlfile" on a ChildBox.
    SetAttribute(name, value);
  });
}

}  // namespace ui
