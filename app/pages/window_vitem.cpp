#include "app/pages/window_vitem.h"

#include <cstdint>

#include "app/pages/print_capture_helper.h"
#include "base/string_util.h"
#include "ui/core/global_resources.h"

namespace {

// The thumbnails of the listed windows by handle; they keep the cached
// images alive (the cache itself holds them weakly). UI thread only.
std::map<HWND, std::shared_ptr<ui::ImageInfo>>& Thumbnails() {
  static std::map<HWND, std::shared_ptr<ui::ImageInfo>> map;
  return map;
}

}  // namespace

std::wstring WindowVItemSoftV1::ThumbnailName(HWND hwnd) {
  // Signed decimal, as the handle's pointer-sized integer value.
  return L"D:\\" + std::to_wstring(reinterpret_cast<intptr_t>(hwnd));
}

void WindowVItemSoftV1::DropThumbnail(HWND hwnd) {
  Thumbnails().erase(hwnd);
  ui::GlobalResources::UncacheImage(nbase::NormalizeFilePath(ThumbnailName(hwnd)));
}

size_t WindowVItemSoftV1::ThumbnailCount() { return Thumbnails().size(); }

void WindowVItemSoftV1::Fill(const WindowItem& item, int index, bool selected) {
  mItem = item;
  mItemIndex = index;
  if (!mCheckBox) {
    for (ui::Control* child : GetItems()) {
      if (child->GetName() == L"checkBoxContainer") mCheckBox = dynamic_cast<ui::CheckBox*>(child);
    }
  }
  if (!mCheckBox) return;
  mCheckBox->SetText(item.title);
  Paint(selected);
  TakeThumbnail();
}

void WindowVItemSoftV1::Unselect() { Paint(false); }

void WindowVItemSoftV1::Paint(bool selected) {
  if (!mCheckBox) return;
  mCheckBox->SetStateColor(ui::kControlStateNormal,
                           selected ? L"bkThumbnailBlue" : L"bkThumbnailGray");
  mCheckBox->SetStateTextColor(ui::kControlStateNormal, selected ? L"white" : L"black");
  mCheckBox->Invalidate();
}

void WindowVItemSoftV1::TakeThumbnail() {
  PrintCaptureHelper& capture = PrintCaptureHelper::Instance();
  if (!mItem.hwnd || !capture.Init(mItem.hwnd)) {
    capture.Release();
    return;
  }
  // A failed capture leaves the DIB's zeroed (black) pixels: still shown.
  capture.Capture();
  const std::wstring name = nbase::NormalizeFilePath(ThumbnailName(mItem.hwnd));
  std::unique_ptr<ui::ImageInfo> made = ui::ImageInfo::LoadImageFromBitmap(capture.GetBitmap(), name);
  capture.Release();
  if (!made) return;
  std::shared_ptr<ui::ImageInfo> image(made.release(), &ui::GlobalResources::ImageInfoDeleter);
  ui::GlobalResources::UncacheImage(name);
  Thumbnails()[mItem.hwnd] = image;
  ui::GlobalResources::CacheImage(image);
  const std::wstring text = PrintCaptureHelper::ThumbnailImageText(name);
  mCheckBox->SetForeStateImage(ui::kControlStateNormal, text);
  mCheckBox->SetSelectedForeStateImage(ui::kControlStateNormal, text);
  if (mCheckBox->GetFixedWidth() < 0 || mCheckBox->GetFixedHeight() < 0) {
    mCheckBox->ArrangeAncestor();
  } else {
    mCheckBox->Invalidate();
  }
}
