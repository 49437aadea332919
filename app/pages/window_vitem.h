// A window tile of the casting page's window list: the window's title over
// a thumbnail taken each time the tile is filled. WindowVItemSoftV1 is the
// skin in use. UI thread only.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <map>
#include <memory>
#include <string>

#include "app/pages/window_item_provider.h"
#include "ui/controls/check_box.h"
#include "ui/controls/list_container_element.h"
#include "ui/core/image.h"

class WindowVItem : public ui::ListContainerElement {
 public:
  virtual void Fill(const WindowItem& item, int index, bool selected) = 0;
  virtual void Unselect() = 0;

  const WindowItem& GetItem() const { return mItem; }
  int GetItemIndex() const { return mItemIndex; }

 protected:
  WindowItem mItem;
  int mItemIndex = -1;
};

class WindowVItemSoftV1 : public WindowVItem {
 public:
  void Fill(const WindowItem& item, int index, bool selected) override;
  void Unselect() override;

  ui::CheckBox* GetCheckBox() const { return mCheckBox; }

  // Name of a window's thumbnail in the image cache: "D:\" + signed handle.
  static std::wstring ThumbnailName(HWND hwnd);
  // Drops a gone window's thumbnail from the map and the image cache.
  static void DropThumbnail(HWND hwnd);
  static size_t ThumbnailCount();

 private:
  void Paint(bool selected);
  void TakeThumbnail();

  ui::CheckBox* mCheckBox = nullptr;
};
