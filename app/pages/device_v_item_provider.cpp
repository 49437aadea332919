#include "app/pages/device_v_item_provider.h"

#include <cwchar>
#include <memory>

#include "app/pages/device_v_item.h"
#include "base/thread_registry.h"
#include "ui/core/global_resources.h"
#include "base/startup_trace.h"

DeviceVItemProvider* g_deviceVItemProvider = nullptr;

namespace {

DeviceItem ItemFromReceiver(const ReceiverInfo& info) {
  DeviceItem item;
  wcsncpy(item.ipText, info.ipText, _countof(item.ipText) - 1);
  const std::wstring name = ReceiverDisplayName(info);
  wcsncpy(item.name, name.c_str(), _countof(item.name) - 1);
  item.address = info.address;
  return item;
}

}  // namespace

DeviceVItemProvider::DeviceVItemProvider(const std::wstring& itemLayoutFile)
    : mItemLayoutFile(itemLayoutFile) {}

DeviceVItemProvider::~DeviceVItemProvider() = default;

ui::Control* DeviceVItemProvider::CreateElement() {
  auto* row = new DeviceVItemSoftV1();
  ui::GlobalResources::FillBoxFromXml(row, mItemLayoutFile);
  return row;
}

void DeviceVItemProvider::FillElement(ui::Control* control, int index) {
  nbase::AutoLock lock(mLock);
  auto* row = dynamic_cast<DeviceVItem*>(control);
  if (!row || index < 0 || index >= static_cast<int>(mItems.size())) return;
  row->Fill(&mItems[index], index, index == mSelectedIndex);
  MarkStartupPhase(kPhaseFirstReplyListed);
}

int DeviceVItemProvider::GetElementCount() {
  nbase::AutoLock lock(mLock);
  return static_cast<int>(mItems.size());
}

void DeviceVItemProvider::SyncItems(const std::vector<ReceiverInfo>& list) {
  {
    nbase::AutoLock lock(mLock);
    auto sameIp = [](const wchar_t* a, const wchar_t* b) { return wcscmp(a, b) == 0; };
    for (auto it = mItems.begin(); it != mItems.end();) {
      const ReceiverInfo* match = nullptr;
      for (const ReceiverInfo& info : list) {
        if (sameIp(info.ipText, it->ipText)) {
          match = &info;
          break;
        }
      }
      if (!match) {
        it = mItems.erase(it);
        continue;
      }
      *it = ItemFromReceiver(*match);
      ++it;
    }
    for (const ReceiverInfo& info : list) {
      bool known = false;
      for (const DeviceItem& item : mItems) {
        if (sameIp(item.ipText, info.ipText)) {
          known = true;
          break;
        }
      }
      if (!known) mItems.push_back(ItemFromReceiver(info));
    }
  }
  nbase::ThreadRegistry::PostTask(kThreadMain, ToWeakCallback([this] { EmitCountChanged(); }));
}

DeviceItem DeviceVItemProvider::ItemAt(int index) {
  nbase::AutoLock lock(mLock);
  if (index < 0 || index >= static_cast<int>(mItems.size())) return DeviceItem();
  return mItems[index];
}

int DeviceVItemProvider::GetSelectedIndex() {
  nbase::AutoLock lock(mLock);
  return mSelectedIndex;
}

void DeviceVItemProvider::SetSelectedIndex(int index) {
  nbase::AutoLock lock(mLock);
  mSelectedIndex = index;
}

void DeviceVItemProvider::SetDeviceList(const std::vector<ReceiverInfo>& list) {
  if (g_deviceVItemProvider) g_deviceVItemProvider->SyncItems(list);
}

DeviceItem DeviceVItemProvider::GetDeviceItem(int index) {
  if (!g_deviceVItemProvider) return DeviceItem();
  return g_deviceVItemProvider->ItemAt(index);
}

DeviceVItemProvider* EnsureDeviceVItemProvider() {
  // Lives for the rest of the run, as the list's provider.
  static std::unique_ptr<DeviceVItemProvider> owner;
  if (!owner) {
    owner = std::make_unique<DeviceVItemProvider>(DeviceVItemProvider::kItemLayoutFile);
    g_deviceVItemProvider = owner.get();
  }
  return g_deviceVItemProvider;
}
