#include "app/dialogs/notice_sources.h"

#include <winsock2.h>

#include <cstring>

#include "app/shell/hid_status.h"
#include "base/string_util.h"
#include "engine/media/record_manager.h"
#include "engine/net/hid_client.h"
#include "engine/net/receiver_registry.h"

namespace {

NoticeSources Defaults() {
  NoticeSources sources;
  sources.dongleOpen = []() { return hidClient.IsOpen(); };
  // The dongle's status report names the receiver's network it joined.
  sources.dongleReceiverName = []() {
    const char* name = g_hidStatus.ssid;
    return std::string(name, strnlen(name, sizeof(g_hidStatus.ssid)));
  };
  sources.networkPeer = []() {
    return static_cast<uint32_t>(recordManager.tvClient.Peer().sin_addr.s_addr);
  };
  sources.receiverNameByAddress = [](uint32_t ip, std::wstring* name) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ip;
    ReceiverInfo info;
    if (!ReceiverRegistry::Instance().FindByAddress(address, &info)) return false;
    // The whole name the reply gave, not the 40-character record: the
    // invitation cuts it where its title's room ends.
    *name = ReceiverDisplayName(info);
    return true;
  };
  return sources;
}

NoticeSources& Current() {
  static NoticeSources sources = Defaults();
  return sources;
}

}  // namespace

std::wstring NoticeSources::DongleReceiverName() const {
  return dongleReceiverName ? nbase::Utf8ToWide(dongleReceiverName()) : std::wstring();
}

const NoticeSources& GetNoticeSources() {
  return Current();
}

void SetNoticeSources(const NoticeSources& sources) {
  NoticeSources merged = Defaults();
  if (sources.dongleOpen) merged.dongleOpen = sources.dongleOpen;
  if (sources.dongleReceiverName) merged.dongleReceiverName = sources.dongleReceiverName;
  if (sources.networkPeer) merged.networkPeer = sources.networkPeer;
  if (sources.receiverNameByAddress) merged.receiverNameByAddress = sources.receiverNameByAddress;
  Current() = merged;
}

std::wstring ConnectedReceiverName() {
  const NoticeSources& sources = GetNoticeSources();
  if (sources.dongleOpen()) {
    std::wstring name = sources.DongleReceiverName();
    if (name.size() > 64) name.resize(64);
    return name;
  }
  const uint32_t peer = sources.networkPeer();
  std::wstring name;
  if (sources.receiverNameByAddress(peer, &name)) return name;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&peer);
  wchar_t text[16];
  swprintf(text, 16, L"%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
  return text;
}
