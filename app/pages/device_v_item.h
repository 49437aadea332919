// Row controls of the receiver list. DeviceVItem is the base the provider
// fills; DeviceVItemSoftV1 is the skin in use ("basic\device_list_item.xml").
// UI thread only; the row lock guards Fill against a provider that is fed
// from another thread.
#pragma once

#include "app/pages/device_item.h"
#include "base/lock.h"
#include "ui/controls/button.h"
#include "ui/controls/label.h"
#include "ui/controls/list_container_element.h"

class DeviceVItem : public ui::ListContainerElement {
 public:
  virtual void Fill(const DeviceItem* item, int index, bool selected) = 0;
  virtual int GetIndex() const = 0;
};

class DeviceVItemSoftV1 : public DeviceVItem {
 public:
  // Names the row after the item's address text and shows its name and
  // address; the selected flag is not used by this skin.
  void Fill(const DeviceItem* item, int index, bool selected) override;
  int GetIndex() const override { return mIndex; }

  // A copy of the item last filled in: the provider's array may grow and
  // move its items while the row lives.
  const DeviceItem& GetItem() const { return mItem; }
  ui::Button* GetConnectButton() const { return mConnectButton; }

 private:
  nbase::Lock mLock;
  DeviceItem mItem;
  int mIndex = -1;
  // Found inside the row on the first Fill; owned by the row's tree.
  ui::Label* mDeviceIp = nullptr;
  ui::Control* mDeviceIcon = nullptr;
  ui::Label* mDeviceName = nullptr;
  ui::Button* mConnectButton = nullptr;
};
