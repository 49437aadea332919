#include "app/dialogs/choice_item_provider.h"

#include <algorithm>

#include "base/thread_registry.h"
#include "ui/controls/label.h"
#include "ui/core/global_resources.h"
#include "ui/core/window.h"

void ChoiceVItem::Fill(const std::wstring& text, int, bool isCurrent) {
  if (!mFound) {
    mFound = true;
    ui::Window* window = GetWindow();
    if (window) {
      mContainer = window->FindChildByName(this, L"item_container");
      mLabel = dynamic_cast<ui::Label*>(window->FindChildByName(this, mLabelName));
      mCheckBox = window->FindChildByName(this, L"checkbox");
    }
    if (!mContainer) mContainer = this;  // the row takes the layout's root
  }
  if (mLabel) mLabel->SetText(text);
  if (mCheckBox) mCheckBox->SetBkImage(isCurrent ? L"checkmark.png" : L"");
}

template <typename Row>
ui::Control* ChoiceItemProvider<Row>::CreateElement() {
  auto* row = new Row();
  ui::GlobalResources::FillBoxFromXml(row, mItemLayoutFile);
  return row;
}

template <typename Row>
void ChoiceItemProvider<Row>::FillElement(ui::Control* control, int index) {
  nbase::AutoLock guard(mLock);
  auto* row = dynamic_cast<Row*>(control);
  if (!row || index < 0 || index >= static_cast<int>(mItems.size())) return;
  row->Fill(mItems[static_cast<size_t>(index)], index, index == mCurrentIndex);
}

template <typename Row>
int ChoiceItemProvider<Row>::GetElementCount() {
  nbase::AutoLock guard(mLock);
  return static_cast<int>(mItems.size());
}

template <typename Row>
void ChoiceItemProvider<Row>::SetData(const std::vector<std::wstring>& texts) {
  {
    nbase::AutoLock guard(mLock);
    mItems.erase(std::remove_if(mItems.begin(), mItems.end(),
                                [&texts](const std::wstring& item) {
                                  return std::find(texts.begin(), texts.end(), item) == texts.end();
                                }),
                 mItems.end());
    for (const std::wstring& text : texts) {
      if (std::find(mItems.begin(), mItems.end(), text) == mItems.end()) mItems.push_back(text);
    }
  }
  // Posted, so that the list refreshes after the lock is released; nothing
  // once the provider is gone.
  nbase::ThreadRegistry::PostTask(kThreadMain, ToWeakCallback([this]() { EmitCountChanged(); }));
}

template <typename Row>
int ChoiceItemProvider<Row>::GetCurrentIndex() {
  nbase::AutoLock guard(mLock);
  return mCurrentIndex;
}

template <typename Row>
void ChoiceItemProvider<Row>::SetCurrentIndex(int index) {
  nbase::AutoLock guard(mLock);
  mCurrentIndex = index;
}

template <typename Row>
std::wstring ChoiceItemProvider<Row>::TextAt(int index) {
  nbase::AutoLock guard(mLock);
  if (mItems.empty()) return std::wstring();
  if (index < 0 || index >= static_cast<int>(mItems.size())) return mItems.front();
  return mItems[static_cast<size_t>(index)];
}

template class ChoiceItemProvider<ResolutionVItem>;
template class ChoiceItemProvider<BYOMVItem>;
