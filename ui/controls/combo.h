// A box that shows the text of its selected row and, when activated, opens a
// drop-down window (ui::CComboWnd) with a list of rows ("Combo"). Choosing a
// row closes the drop-down and makes it the combo's selection. The rows live
// in the combo's own list box, which moves into the drop-down while it is
// open. UI thread only.
#pragma once

#include <memory>
#include <string>

#include "ui/controls/list_box.h"
#include "ui/core/box.h"
#include "ui/core/window.h"

namespace ui {

class Combo;

// The drop-down window of a combo ("ComboWnd"): a pop-up tool window whose
// root holds the combo's list while it is open. It deletes itself when its
// native window is destroyed.
class CComboWnd : public Window {
 public:
  CComboWnd() = default;

  std::wstring GetWndClassName() const override;
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // The combo forgets the drop-down; then the object deletes itself.
  void OnWindowDestroyed(HWND hwnd) override;

  // Creates and shows the drop-down under (or over) the combo.
  void Init(Combo* combo);
  // The combo is going away: the drop-down lets go of it and of its list.
  void DetachCombo();
  bool IsClosing() const { return mClosing; }

 private:
  // Takes the combo's list out of the root; it goes back to no window.
  void ReleaseList();

  Combo* mCombo = nullptr;  // not owned
  int mOldSel = -1;
  bool mClosing = false;
};

class Combo : public Box {
 public:
  static constexpr int kDefaultDropHeight = 150;
  // Text style of the shown text: vertically centred, one line, ellipsis.
  static constexpr UINT kComboTextStyle = DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;

  Combo();
  ~Combo() override;

  // Opens the drop-down (when activatable and not open yet) and sends
  // kEventClick.
  void Activate() override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  // The selected row's text, in its normal colour and font.
  void PaintText(IRenderContext* render) override;
  // The box operations that work on the rows (in the drop list).
  int GetCount() const override;
  bool Add(Control* control) override;
  bool Remove(Control* control) override;
  bool RemoveAt(int index) override;
  void RemoveAll() override;

  // The selected row's text; empty without a selection.
  std::wstring GetText() const;
  int GetCurSel() const { return mCurSel; }
  // Selects a row of the list without opening the drop-down.
  bool SelectItem(int index, bool fireEvent = false);
  ListBox* GetListBox() const { return mListBox.get(); }
  CComboWnd* GetDropWindow() const { return mDropWindow; }
  SIZE GetDropBoxSize() const { return mDropBoxSize; }
  void SetDropBoxSize(SIZE size, bool needDpiScale = true);
  bool IsPopupTop() const { return mPopupTop; }
  void SetPopupTop(bool popupTop) { mPopupTop = popupTop; }
  const std::wstring& GetDropBoxAttributeList() const { return mDropBoxAttributes; }

  // The drop-down's rectangle in screen coordinates, for a combo whose
  // window client area starts at clientOrigin on the screen, with the
  // primary monitor's work area: below the combo, or above it when it would
  // pass the work area's bottom or pop-up-top is set.
  RECT CalcDropRect(POINT clientOrigin, const RECT& workArea) const;

 private:
  friend class CComboWnd;

  // The list's kEventSelect: a row was chosen.
  bool OnRowSelected(EventArgs* args);
  void OnDropWindowGone();

  CComboWnd* mDropWindow = nullptr;  // deletes itself
  std::unique_ptr<ListBox> mListBox;
  int mCurSel = -1;
  SIZE mDropBoxSize = {0, kDefaultDropHeight};
  std::wstring mDropBoxAttributes;
  bool mPopupTop = false;
};

}  // namespace ui
