// The data provider of the receiver list: the rows' data in the order the
// receivers were first seen, kept in line with the discovery registry.
//
// Lives on the UI thread; its lock (a critical section, so operations may
// nest) guards the items and the selected index against feeders.
#pragma once

#include <string>
#include <vector>

#include "app/pages/device_item.h"
#include "base/lock.h"
#include "engine/net/receiver_info.h"
#include "ui/controls/virtual_tile_interface.h"

class DeviceVItemProvider : public ui::VirtualTileInterface {
 public:
  // The layout of one row, "basic\device_list_item.xml".
  static constexpr wchar_t kItemLayoutFile[] = L"basic\\device_list_item.xml";

  explicit DeviceVItemProvider(const std::wstring& itemLayoutFile);
  ~DeviceVItemProvider() override;

  ui::Control* CreateElement() override;
  void FillElement(ui::Control* control, int index) override;
  int GetElementCount() override;

  // Brings g_deviceVItemProvider's items in line with list: rows of
  // receivers that are gone are removed, known rows refilled (matched by
  // address text), new receivers appended; then a count change is posted to
  // the UI thread. Nothing without the provider.
  static void SetDeviceList(const std::vector<ReceiverInfo>& list);
  // A copy of the item at index of g_deviceVItemProvider; an empty item for
  // an index outside the items or without the provider.
  static DeviceItem GetDeviceItem(int index);

  // The same two on this instance.
  void SyncItems(const std::vector<ReceiverInfo>& list);
  DeviceItem ItemAt(int index);

  int GetSelectedIndex();
  void SetSelectedIndex(int index);
  const std::wstring& GetItemLayoutFile() const { return mItemLayoutFile; }

 private:
  nbase::Lock mLock;
  std::wstring mItemLayoutFile;
  int mSelectedIndex = -1;
  std::vector<DeviceItem> mItems;
};

// The one provider; null until the list first needs it, then kept for the
// rest of the run.
extern DeviceVItemProvider* g_deviceVItemProvider;

// Creates g_deviceVItemProvider on first use and returns it.
DeviceVItemProvider* EnsureDeviceVItemProvider();
