#include "app/pages/device_list_box.h"

#include <cstdio>
#include <memory>

#include "app/pages/device_v_item.h"
#include "app/pages/device_v_item_provider.h"
#include "app/pages/mirror_type_select_box.h"
#include "app/pages/page_lookup.h"
#include "base/log.h"
#include "base/thread_registry.h"
#include "base/time_delta.h"
#include "engine/media/record_manager.h"
#include "engine/net/receiver_registry.h"
#include "engine/net/screen_code_map.h"
#include "ui/controls/button.h"
#include "ui/controls/circle_progress.h"
#include "ui/controls/virtual_tile_box.h"
#include "ui/core/global_resources.h"

DeviceListBox* g_deviceListBox = nullptr;

namespace {

constexpr wchar_t kConnectTextId[] = L"STRID_DEVICELISTBOX_CONNECT";
constexpr wchar_t kBusyImage[] = L"file='roll.png' dest='22,2,52,32'";
constexpr wchar_t kRefreshIndicator[] = L"refresh.png";

// The marked button dies with its row (rows go when the list shrinks), so
// it is only used while its flag lives.
ui::Button* g_connectingButton = nullptr;
std::weak_ptr<nbase::WeakFlag> g_connectingButtonAlive;
// The sizes the layout gave the button before it was marked: a control
// whose background image has a destination takes that image's size for
// good, so the button is held at its own size while the indicator shows and
// given its sizes back with its text.
int g_connectingButtonWidth = ui::kSizeAuto;
int g_connectingButtonHeight = ui::kSizeAuto;

void ResetMarkedButton();

void MarkConnecting(ui::Button* button) {
  // One button shows the indicator: the attempt it stood for was replaced.
  if (GetConnectingButton() != button) ResetMarkedButton();
  if (GetConnectingButton() != button) {
    g_connectingButtonWidth = button->GetFixedWidth();
    g_connectingButtonHeight = button->GetFixedHeight();
  }
  g_connectingButton = button;
  g_connectingButtonAlive = button->ObtainWeakFlag();
  const RECT pos = button->GetPos();
  if (pos.right > pos.left && pos.bottom > pos.top) {
    button->SetFixedWidth(pos.right - pos.left, true, false);
    button->SetFixedHeight(pos.bottom - pos.top, false);
  }
  button->SetText(L"");
  button->SetTextId(L"");
  button->SetBkImage(kBusyImage);
}

void ResetMarkedButton() {
  ui::Button* button = GetConnectingButton();
  if (!button) return;
  button->SetBkImage(L"");
  button->SetFixedWidth(g_connectingButtonWidth, true, false);
  button->SetFixedHeight(g_connectingButtonHeight, false);
  button->SetTextId(kConnectTextId);
}

// An attempt ended (the hook of ResetConnectLabel): the entries' lookup
// sign and the marked row's indicator go.
void ResetConnectingButton() {
  EndEntryLookups();
  ResetMarkedButton();
}

TVClient& Client() { return recordManager.tvClient; }

// The name is left as it was when it is not known (empty).
void ShowConnectedReceiver(const std::wstring& name, const std::wstring& ipText) {
  if (!g_mirrorTypeSelectBox) return;
  if (!name.empty()) g_mirrorTypeSelectBox->SetDeviceName(name);
  g_mirrorTypeSelectBox->SetDeviceIp(ipText);
}

}  // namespace

ui::Button* GetConnectingButton() {
  return g_connectingButtonAlive.expired() ? nullptr : g_connectingButton;
}

DeviceListBox::DeviceListBox() = default;

DeviceListBox::~DeviceListBox() {
  if (g_deviceListBox == this) g_deviceListBox = nullptr;
}

void DeviceListBox::Init() {
  ui::VBox::Init();
  if (mDeviceList) return;
  mDeviceList = FindSubControlAs<ui::VirtualTileBox>(this, L"device_list");
  if (!mDeviceList) return;
  SetResetConnectLabelHook(&ResetConnectingButton);
  mDeviceList->AddSelectHandler(
      ToWeakCallback([this](ui::EventArgs* args) { return OnDeviceSelected(args); }));

  mEntry.Find(this);
  mEntry.AttachHandlers(this, [this] { OnConnect(); });

  mCircleProgress = FindSubControlAs<ui::CircleProgress>(this, L"circleprogress");
  if (mCircleProgress) {
    mCircleProgress->SetIndicator(kRefreshIndicator);
    mCircleProgress->AddClickHandler(
        ToWeakCallback([this](ui::EventArgs* args) { return OnRefreshClicked(args); }));
  }
}

bool DeviceListBox::OnRefreshClicked(ui::EventArgs*) {
  // The steps run on the misc thread while the box may go away on the UI
  // thread: they carry a weak copy of the box's flag, taken here, and its
  // address. They only look at the flag (the repeated task does not hold it
  // either): a flag held there would outlive a box destroyed meanwhile, and
  // the UI task's check would pass for it. The box is touched by the UI task
  // alone, after the flag was checked there.
  const std::weak_ptr<nbase::WeakFlag> self = ObtainWeakFlag();
  DeviceListBox* box = this;
  auto step = [self, box] {
    if (self.expired()) return;
    const float value = static_cast<float>((nbase::Time::Now() / 1000) % 10);
    nbase::ThreadRegistry::PostTask(
        kThreadMain,
        nbase::WeakCallback<nbase::StdClosure>(self, [box, value] { box->SetProgressValue(value); }));
  };
  nbase::ThreadRegistry::PostRepeatedTask(kThreadMisc, nbase::WeakCallback<nbase::StdClosure>(self, step),
                                          nbase::TimeDelta::FromMilliseconds(kSpinStepMs),
                                          kSpinSteps);
  if (ReceiverRegistry::Instance().Count() > 0) {
    ShowReceivers(ReceiverRegistry::Instance().Snapshot());
  }
  return true;
}

void DeviceListBox::ShowReceivers(const std::vector<ReceiverInfo>& list) {
  DeviceVItemProvider* provider = EnsureDeviceVItemProvider();
  if (mDeviceList) {
    if (mDeviceList->GetDataProvider() != provider) mDeviceList->SetDataProvider(provider);
    mDeviceList->SetFixedHeight(kHeightPerReceiver * static_cast<int>(list.size()));
  }
  DeviceVItemProvider::SetDeviceList(list);
}

void DeviceListBox::SetProgressValue(float value) {
  auto* progress = FindSubControlAs<ui::CircleProgress>(this, L"circleprogress");
  if (!progress) return;
  progress->SetValue(value);
  progress->Invalidate();
}

bool DeviceListBox::OnDeviceSelected(ui::EventArgs* args) {
  if (!mDeviceList || !args) return true;
  const int index = static_cast<int>(args->mWParam) + mDeviceList->GetTopElementIndex();
  const DeviceItem item = DeviceVItemProvider::GetDeviceItem(index);

  auto* row = item.ipText[0] ? FindSubControlAs<DeviceVItem>(mDeviceList, item.ipText) : nullptr;
  ui::Button* button = row ? FindSubControlAs<ui::Button>(row, L"connect") : nullptr;
  if (button) {
    MarkConnecting(button);
  } else {
    LogPrintfW(L"receiver list: no row for item %d (%s)\n", index, item.ipText);
  }
  if (g_deviceVItemProvider) g_deviceVItemProvider->SetSelectedIndex(index);

  if (recordManager.mCastState.load() != 0) {
    mDeviceList->Refresh();
    return false;
  }
  // A stale index names no receiver: nothing to connect to.
  if (!item.ipText[0]) {
    mDeviceList->Refresh();
    return true;
  }
  TVClient& client = Client();
  client.SetConnectKind(2);
  if (client.IsVaid() && client.PeerAddr().sin_addr.s_addr == item.address.sin_addr.s_addr) {
    mDeviceList->Refresh();
    return true;
  }
  client.Close(true);
  client.StartConnect(ControlAddressOf(item.address));
  mDeviceList->Refresh();
  return true;
}

void DeviceListBox::OnConnect() { mEntry.Connect(true); }

bool DeviceListBox::ShowConnectFailTip() {
  switch (Client().ConnectKind()) {
    case 0:
      mEntry.ShowErrorTip(L"STRID_IP_OR_CODE_ERROR_TIP2");
      break;
    case 1:
      mEntry.ShowErrorTip(L"STRID_IP_OR_CODE_ERROR_TIP1");
      break;
    default:
      return false;
  }
  return IsVisible() && mEntry.IsErrorTipVisible();
}

bool DeviceListBox::DropUnansweringReceiver(const sockaddr_in& target, std::wstring* name) {
  ReceiverRegistry& registry = ReceiverRegistry::Instance();
  ReceiverInfo info;
  if (!registry.FindByAddress(target, &info) || !registry.Remove(target)) return false;
  const std::wstring named = ReceiverDisplayName(info);
  if (name) *name = named;
  LogPrintfW(L"receiver list: \"%s\" took no connection: dropped\n", named.c_str());
  if (g_deviceListBox) g_deviceListBox->ShowReceivers(registry.Snapshot());
  return true;
}

bool ConnectedReceiverLabels(const sockaddr_in& peer, std::wstring* name, std::wstring* ipText) {
  ReceiverInfo info;
  if (ReceiverRegistry::Instance().FindByAddress(peer, &info)) {
    if (name) *name = ReceiverDisplayName(info);
    if (ipText) *ipText = info.ipText;
    return true;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(&peer.sin_addr);
  wchar_t text[16] = {};
  swprintf(text, _countof(text), L"%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
  if (ipText) *ipText = text;
  return false;
}

void DeviceListBox::OnDeviceConnectSucceed() {
  ResetConnectLabel();
  std::wstring name;
  std::wstring ipText;
  if (!ConnectedReceiverLabels(Client().PeerAddr(), &name, &ipText)) {
    // A receiver the list does not know (a typed address) told its name in
    // its server information, which came before this notice. The name's own
    // task, 300 ms after it, finds no page when the first connection's page
    // is made later than that, as on a busy machine.
    name = Client().ServerName();
  }
  ShowConnectedReceiver(name, ipText);
}

void DeviceListBox::OnDeviceConnectFail() {
  ResetConnectLabel();
  if (g_deviceVItemProvider) g_deviceVItemProvider->SetSelectedIndex(-1);
  if (!mDeviceList) return;
  mDeviceList->SelectItem(-1, true, true);
  mDeviceList->Refresh();
}

DeviceListBox* CreateDeviceListBox() {
  auto* box = new DeviceListBox();
  ui::GlobalResources::FillBoxFromXml(box, DeviceListBox::kLayoutFile);
  box->Init();
  g_deviceListBox = box;
  return box;
}
