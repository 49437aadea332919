// The short choice lists of the resolution and room-device dialogs: a row
// with a text and a check mark, and the provider that feeds a virtual tile
// box with such rows. The two dialogs differ only in their row layout.
//
// Threads: the provider's items and current index are guarded by its lock,
// so SetData may run while the list fills rows; the rows and the list live
// on the UI thread.
#pragma once

#include <string>
#include <vector>

#include "base/lock.h"
#include "ui/controls/list_container_element.h"
#include "ui/controls/virtual_tile_interface.h"

#include "ui/controls/label.h"

// One row: its label (labelName) and the check box "checkBox", which shows
// "checkmark.png" on the current row.
class ChoiceVItem : public ui::ListContainerElement {
 public:
  explicit ChoiceVItem(const wchar_t* labelName) : mLabelName(labelName) {}
  void Fill(const std::wstring& text, int index, bool isCurrent);

 private:
  const wchar_t* mLabelName;
  bool mFound = false;
  ui::Control* mContainer = nullptr;
  ui::Label* mLabel = nullptr;
  ui::Control* mCheckBox = nullptr;
};

class ResolutionVItem : public ChoiceVItem {
 public:
  ResolutionVItem() : ChoiceVItem(L"label_resolution") {}
};

class BYOMVItem : public ChoiceVItem {
 public:
  BYOMVItem() : ChoiceVItem(L"label_ZADE") {}
};

template <typename Row>
class ChoiceItemProvider : public ui::VirtualTileInterface {
 public:
  explicit ChoiceItemProvider(const std::wstring& itemLayoutFile)
      : mItemLayoutFile(itemLayoutFile) {}

  ui::Control* CreateElement() override;
  void FillElement(ui::Control* control, int index) override;
  int GetElementCount() override;

  // Removes the items not in |texts| (the rest keep their order), appends
  // the texts not yet among them, then tells the list on the UI thread
  // (kThreadMain) that the count changed.
  void SetData(const std::vector<std::wstring>& texts);
  int GetCurrentIndex();
  void SetCurrentIndex(int index);
  // items[index]; items[0] for an index outside them; "" without items.
  std::wstring TextAt(int index);

 private:
  std::wstring mItemLayoutFile;
  int mCurrentIndex = -1;
  std::vector<std::wstring> mItems;
  nbase::Lock mLock;
};

using ResolutionItemProvider = ChoiceItemProvider<ResolutionVItem>;
using ZADEItemProvider = ChoiceItemProvider<BYOMVItem>;

extern template class ChoiceItemProvider<ResolutionVItem>;
extern template class ChoiceItemProvider<BYOMVItem>;
