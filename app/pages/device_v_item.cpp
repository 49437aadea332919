#include "app/pages/device_v_item.h"

#include "app/pages/page_lookup.h"

void DeviceVItemSoftV1::Fill(const DeviceItem* item, int index, bool /*selected*/) {
  nbase::AutoLock lock(mLock);
  mIndex = index;
  if (!item) return;
  mItem = *item;
  SetName(item->ipText);
  if (!mConnectButton) {
    mDeviceName = FindSubControlAs<ui::Label>(this, L"device_name");
    mDeviceIcon = FindSubControl(this, L"device_icon");
    mDeviceIp = FindSubControlAs<ui::Label>(this, L"device_ip");
    mConnectButton = FindSubControlAs<ui::Button>(this, L"connect");
  }
  if (mDeviceName) mDeviceName->SetText(item->name);
  if (mDeviceIp) mDeviceIp->SetText(item->ipText);
}
