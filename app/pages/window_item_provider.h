// The data provider of the casting page's window tiles: items in a stable
// order (newest window first) and the presenter's selection kept on the same
// window while windows come and go.
//
// Threads: SetWindowList from any thread (the window-list thread, the UI
// thread); everything else on the UI thread. The lock is a critical section
// (re-entrant on one thread: the box calls back into the provider while it
// is being notified).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "app/pages/window_enumerator.h"
#include "ui/controls/virtual_tile_interface.h"

namespace ui {
class VirtualTileBox;
}

// One tile's data. The stamp orders the tiles; 0 only in an empty item.
struct WindowItem {
  uint64_t stamp = 0;
  HWND hwnd = nullptr;
  std::wstring title;
};

// The window the presenter last picked; UI thread only.
extern WindowItem clickedItemInfo;

class WindowItemProvider : public ui::VirtualTileInterface {
 public:
  // Marks a notification that did not come from the presenter's click.
  static constexpr int kNotifyPreviousIndex = -100;

  explicit WindowItemProvider(const std::wstring& itemLayout);
  ~WindowItemProvider() override;

  ui::Control* CreateElement() override;
  void FillElement(ui::Control* control, int index) override;
  int GetElementCount() override;

  // Merges the windows into the items and posts sendNotify to the UI thread.
  void SetWindowList(const std::list<WindowInfo>& list);
  // The item at index; an empty item outside the range.
  WindowItem GetItem(int index);
  static void UpdateItemInfo(const WindowInfo& info, WindowItem* item);

  // UI thread, after SetWindowList.
  void sendNotify();

  int GetSelectIndex();
  void SetSelectIndex(int index);
  void SetTileBox(ui::VirtualTileBox* box) { mTileBox = box; }
  // How sendNotify reaches the UI thread (default: the casting page services).
  void SetPoster(std::function<bool(std::function<void()>)> poster) { mPoster = poster; }

 private:
  class ScopedLock;

  std::wstring mItemLayout;
  CRITICAL_SECTION mLock;
  std::vector<WindowItem> m_vItems;
  int m_nSelectIndex = -1;
  std::vector<HWND> mGone;  // windows whose thumbnails sendNotify drops
  ui::VirtualTileBox* mTileBox = nullptr;
  std::function<bool(std::function<void()>)> mPoster;
};
