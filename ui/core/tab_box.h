#pragma once

#include <string>

#include "ui/core/box.h"

namespace ui {

// A box that shows one child (page) at a time. Every page lies over the
// whole box (base layout); pages that are not selected are parked: mouse
// off, alpha 0 and, without the slide switch, hidden. With "fadeswitch" the
// old and the new page slide horizontally. UI thread only.
class TabBox : public Box {
 public:
  TabBox();

  // "selectedid" (the selection that pages added later follow) and
  // "fadeswitch"; other names go to the box.
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  bool Add(Control* page) override;
  bool AddAt(Control* page, int index) override;
  // Removing the shown page shows page 0 (no select event).
  bool Remove(Control* page) override;
  bool RemoveAt(int index) override;
  void RemoveAll() override;

  // Shows page index and raises kEventSelect on the box (wParam the new,
  // lParam the old index). False for an index that is not a page; true,
  // doing nothing, for the page already shown.
  bool SelectItem(int index);
  // End of the slide of a page being left: parks it.
  void OnAnimationComplete(int index);

  int GetCurSel() const { return mCurSel; }
  bool IsFadeSwitch() const { return mFadeSwitch; }
  void SetFadeSwitch(bool fadeSwitch) { mFadeSwitch = fadeSwitch; }

 private:
  // Mouse, alpha and visibility of a page that is shown or parked.
  void ShowPage(Control* page);
  void ParkPage(Control* page);
  static void SetPageInteractive(Control* page, bool interactive);
  // Starts the horizontal slide of a page from one render offset to another.
  void StartSlide(Control* page, int from, int to, int completedIndex);

  int mCurSel = -1;
  bool mFadeSwitch = false;
};

}  // namespace ui
