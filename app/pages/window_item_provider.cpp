#include "app/pages/window_item_provider.h"

#include <algorithm>
#include <mutex>

#include "app/pages/casting_page_services.h"
#include "app/pages/window_vitem.h"
#include "base/log.h"
#include "ui/controls/virtual_tile_box.h"
#include "ui/core/global_resources.h"

WindowItem clickedItemInfo;

namespace {

// Stamps strictly increasing over the process's life.
uint64_t NextStamp() {
  static std::mutex lock;
  static uint64_t last = 0;
  std::lock_guard<std::mutex> hold(lock);
  uint64_t stamp = ::GetTickCount64();
  if (stamp <= last) stamp = last + 1;
  last = stamp;
  return stamp;
}

}  // namespace

class WindowItemProvider::ScopedLock {
 public:
  explicit ScopedLock(CRITICAL_SECTION* lock) : mLock(lock) { ::EnterCriticalSection(mLock); }
  ~ScopedLock() { ::LeaveCriticalSection(mLock); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  CRITICAL_SECTION* mLock;
};

WindowItemProvider::WindowItemProvider(const std::wstring& itemLayout) : mItemLayout(itemLayout) {
  ::InitializeCriticalSectionAndSpinCount(&mLock, 2000);
  // Made here, on the UI thread: SetWindowList binds to it from a worker.
  ObtainWeakFlag();
}

WindowItemProvider::~WindowItemProvider() {
  // Tasks already posted by SetWindowList find the flag gone.
  ReleaseWeakFlag();
  ::DeleteCriticalSection(&mLock);
}

ui::Control* WindowItemProvider::CreateElement() {
  auto* item = new WindowVItemSoftV1();
  ui::GlobalResources::FillBoxFromXml(item, mItemLayout);
  return item;
}

void WindowItemProvider::FillElement(ui::Control* control, int index) {
  auto* tile = dynamic_cast<WindowVItem*>(control);
  if (!tile) return;
  WindowItem item;
  bool selected = false;
  {
    ScopedLock hold(&mLock);
    if (index < 0 || index >= static_cast<int>(m_vItems.size())) return;
    item = m_vItems[index];
    selected = index == m_nSelectIndex;
  }
  tile->Fill(item, index, selected);
}

int WindowItemProvider::GetElementCount() {
  ScopedLock hold(&mLock);
  return static_cast<int>(m_vItems.size());
}

void WindowItemProvider::UpdateItemInfo(const WindowInfo& info, WindowItem* item) {
  const bool newWindow = item->hwnd != info.hwnd;
  item->hwnd = info.hwnd;
  item->title = info.winText;
  if (newWindow) {
    item->stamp = NextStamp();
    LogPrintf("func:%s,line:%d,stamp %llu for %p", __func__, __LINE__,
              static_cast<unsigned long long>(item->stamp), static_cast<void*>(info.hwnd));
  }
}

void WindowItemProvider::SetWindowList(const std::list<WindowInfo>& list) {
  {
    ScopedLock hold(&mLock);
    const uint64_t selectedStamp =
        (m_nSelectIndex >= 0 && m_nSelectIndex < static_cast<int>(m_vItems.size()))
            ? m_vItems[m_nSelectIndex].stamp
            : 0;
    for (auto it = m_vItems.begin(); it != m_vItems.end();) {
      auto found = std::find_if(list.begin(), list.end(),
                                [&](const WindowInfo& w) { return w.hwnd == it->hwnd; });
      if (found != list.end()) {
        UpdateItemInfo(*found, &*it);
        ++it;
        continue;
      }
      if (selectedStamp != 0 && m_nSelectIndex >= 0) {
        if (it->stamp > selectedStamp) {
          --m_nSelectIndex;  // it stood before the selection
        } else if (it->stamp == selectedStamp) {
          m_nSelectIndex = -1;
        }
      }
      mGone.push_back(it->hwnd);
      it = m_vItems.erase(it);
    }
    for (const WindowInfo& window : list) {
      const bool known = std::any_of(m_vItems.begin(), m_vItems.end(),
                                     [&](const WindowItem& i) { return i.hwnd == window.hwnd; });
      if (known) continue;
      WindowItem item;
      UpdateItemInfo(window, &item);
      m_vItems.push_back(item);
      if (m_nSelectIndex >= 0) ++m_nSelectIndex;  // the new item stands before it
      mGone.erase(std::remove(mGone.begin(), mGone.end(), window.hwnd), mGone.end());
    }
    std::stable_sort(m_vItems.begin(), m_vItems.end(),
                     [](const WindowItem& a, const WindowItem& b) { return a.stamp > b.stamp; });
  }
  auto notify = ToWeakCallback([this]() { sendNotify(); });
  bool posted = false;
  if (mPoster) {
    posted = mPoster(notify);
  } else if (const auto& post = CastingServices().postUiTask) {
    posted = post(notify, 0);
  }
  if (!posted) {
    LogPrintf("func:%s,line:%d,window list notification not posted", __func__, __LINE__);
  }
}

void WindowItemProvider::sendNotify() {
  ScopedLock hold(&mLock);
  for (HWND gone : mGone) WindowVItemSoftV1::DropThumbnail(gone);
  mGone.clear();
  EmitCountChanged();
  LogPrintf("func:%s,line:%d,selection %d of %d", __func__, __LINE__, m_nSelectIndex,
            static_cast<int>(m_vItems.size()));
  if (m_nSelectIndex >= 0 && m_nSelectIndex < static_cast<int>(m_vItems.size()) &&
      m_vItems[m_nSelectIndex].hwnd != clickedItemInfo.hwnd) {
    // Keep the highlighted tile on the presenter's last pick.
    auto it = std::find_if(m_vItems.begin(), m_vItems.end(),
                           [](const WindowItem& i) { return i.hwnd == clickedItemInfo.hwnd; });
    m_nSelectIndex = it == m_vItems.end() ? -1 : static_cast<int>(it - m_vItems.begin());
  }
  if (mTileBox) {
    mTileBox->SendEvent(ui::kEventSelect, static_cast<WPARAM>(static_cast<INT_PTR>(m_nSelectIndex)),
                        static_cast<LPARAM>(kNotifyPreviousIndex));
  }
}

WindowItem WindowItemProvider::GetItem(int index) {
  ScopedLock hold(&mLock);
  if (index < 0 || index >= static_cast<int>(m_vItems.size())) return WindowItem();
  return m_vItems[index];
}

int WindowItemProvider::GetSelectIndex() {
  ScopedLock hold(&mLock);
  return m_nSelectIndex;
}

void WindowItemProvider::SetSelectIndex(int index) {
  ScopedLock hold(&mLock);
  m_nSelectIndex = index;
}
