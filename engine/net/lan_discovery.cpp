#include "engine/net/lan_discovery.h"

#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/lock.h"
#include "base/log.h"
#include "base/string_util.h"
#include "base/startup_trace.h"
#include "engine/net/socket_wait.h"

std::atomic<uint8_t> g_discoveryEnabled{0};

const uint8_t kDiscoveryProbe[6] = {0x24, 0x10, 0x01, 0x00, 0x00, 0x00};

namespace {

nbase::Lock& TablesLock() {
  static nbase::Lock lock;
  return lock;
}
std::map<std::string, std::string> g_localAddressMasks;
std::vector<std::string> g_ipHeadList;

constexpr size_t kMaxInterfaceEntries = 1024;

std::string AddressText(const in_addr& address) {
  char text[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &address, text, sizeof(text)) ? text : "";
}

// The system's IPv4 addresses of interfaces that are up, loopback and
// "0.0.0.0" skipped: the addresses the adapter list (GetAdaptersInfo) gives,
// asked of the socket layer instead. Wine answers the adapter list through a
// driver hosted by another of its processes (a request that was seen waiting
// for ever in a fresh prefix under load, and a round trip between processes
// at every discovery pass); the socket layer answers in the calling process.
bool ListInterfaceAddresses(std::vector<LocalAddress>* out) {
  SocketHandle probe(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
  if (probe.Get() == INVALID_SOCKET) return false;
  std::vector<INTERFACE_INFO> list(64);
  DWORD bytes = 0;
  while (WSAIoctl(probe.Get(), SIO_GET_INTERFACE_LIST, nullptr, 0, list.data(),
                  static_cast<DWORD>(list.size() * sizeof(INTERFACE_INFO)), &bytes, nullptr, nullptr) != 0) {
    const int error = WSAGetLastError();
    if ((error != WSAEFAULT && error != WSAENOBUFS) || list.size() >= kMaxInterfaceEntries) return false;
    list.resize(list.size() * 2);  // too small a buffer
  }
  const size_t count = std::min<size_t>(bytes / sizeof(INTERFACE_INFO), list.size());
  for (size_t i = 0; i < count; ++i) {
    const INTERFACE_INFO& entry = list[i];
    if (!(entry.iiFlags & IFF_UP) || (entry.iiFlags & IFF_LOOPBACK)) continue;
    if (entry.iiAddress.Address.sa_family != AF_INET) continue;
    std::string address = AddressText(entry.iiAddress.AddressIn.sin_addr);
    if (address.empty() || address == "0.0.0.0") continue;
    out->push_back({address, AddressText(entry.iiNetmask.AddressIn.sin_addr)});
  }
  return true;
}

// The fallback when the interface list cannot be read: the host name's addresses.
std::vector<LocalAddress> HostNameAddresses() {
  std::vector<LocalAddress> out;
  char host[256] = {};
  if (gethostname(host, sizeof(host) - 1) != 0) return out;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* list = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &list) != 0) return out;
  for (addrinfo* a = list; a; a = a->ai_next) {
    std::string text = AddressText(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr);
    if (!text.empty()) out.push_back({text, ""});
  }
  freeaddrinfo(list);
  return out;
}

std::string HeadOf(const std::string& address) { return address.substr(0, address.find('.')); }

bool Unusable(const LocalAddress& a) { return a.address.empty() || a.address == "0.0.0.0"; }

void AddToTables(const std::vector<LocalAddress>& addresses, bool replace) {
  nbase::AutoLock lock(TablesLock());
  if (replace) {
    g_localAddressMasks.clear();
    g_ipHeadList.clear();
  }
  for (const LocalAddress& a : addresses) {
    if (Unusable(a)) continue;
    g_localAddressMasks.emplace(a.address, a.mask);  // an existing entry stays
    std::string head = HeadOf(a.address);
    if (std::find(g_ipHeadList.begin(), g_ipHeadList.end(), head) == g_ipHeadList.end()) {
      g_ipHeadList.push_back(head);
    }
  }
}

bool ListAddresses(const DiscoveryConfig& config, std::vector<LocalAddress>* out) {
  return config.listAddresses ? config.listAddresses(out) : ListInterfaceAddresses(out);
}

}  // namespace

DiscoverySockets::~DiscoverySockets() { Close(); }

DiscoverySockets::DiscoverySockets(DiscoverySockets&& other) noexcept
    : mSockets(std::move(other.mSockets)), mBound(std::move(other.mBound)), mDestination(other.mDestination) {
  other.mSockets.clear();
  other.mBound.clear();
}

DiscoverySockets& DiscoverySockets::operator=(DiscoverySockets&& other) noexcept {
  if (this != &other) {
    Close();
    mSockets = std::move(other.mSockets);
    mBound = std::move(other.mBound);
    mDestination = other.mDestination;
    other.mSockets.clear();
    other.mBound.clear();
  }
  return *this;
}

void DiscoverySockets::Close() {
  for (SOCKET s : mSockets) closesocket(s);
  mSockets.clear();
  mBound.clear();
}

DiscoverySockets CreateDiscoverySockets(const DiscoveryConfig& config) {
  DiscoverySockets result;
  std::vector<LocalAddress> addresses;
  if (ListAddresses(config, &addresses)) {
    AddToTables(addresses, false);
  } else {
    addresses = HostNameAddresses();  // the tables are left as they are
  }

  for (const LocalAddress& a : addresses) {
    if (static_cast<int>(result.mSockets.size()) >= kDiscoveryMaxSockets) break;
    if (Unusable(a)) continue;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(config.port);
    if (inet_pton(AF_INET, a.address.c_str(), &local.sin_addr) != 1) continue;
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) continue;
    // A socket that cannot be bound to its address would send the probe from
    // whatever interface the system picks: drop it.
    if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
      LogPrintf("discovery bind %s fail:%d\n", a.address.c_str(), WSAGetLastError());
      closesocket(s);
      continue;
    }
    char on = 1;
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, 1);
    result.mSockets.push_back(s);
    result.mBound.push_back(a.address);
  }
  result.mDestination.sin_family = AF_INET;
  result.mDestination.sin_port = htons(config.port);
  result.mDestination.sin_addr.s_addr = config.destination;
  return result;
}

void DiscoverOnce(DiscoverySockets& sockets, const std::function<void(const ReceiverInfo*)>& callback,
                  const DiscoveryConfig& config) {
  if (sockets.mSockets.empty()) {
    if (callback) callback(nullptr);
    Sleep(static_cast<DWORD>(config.idleSleepMs));
    return;
  }
  uint8_t datagram[kDiscoveryDatagramSize];
  for (SOCKET s : sockets.mSockets) {
    sendto(s, reinterpret_cast<const char*>(kDiscoveryProbe), sizeof(kDiscoveryProbe), 0,
           reinterpret_cast<const sockaddr*>(&sockets.mDestination), sizeof(sockets.mDestination));
    MarkStartupPhase(kPhaseFirstProbe);
    const DWORD turnStart = GetTickCount();
    for (int received = 0; received < config.maxDatagramsPerTurn; ++received) {
      DWORD elapsed = GetTickCount() - turnStart;
      if (elapsed >= static_cast<DWORD>(config.maxTurnMs)) break;
      int waitMs = std::min<int>(config.replyWaitMs, config.maxTurnMs - static_cast<int>(elapsed));
      fd_set readable, failed;
      FD_ZERO(&readable);
      FD_ZERO(&failed);
      FD_SET(s, &readable);
      FD_SET(s, &failed);
      timeval timeout{waitMs / 1000, (waitMs % 1000) * 1000};
      int ready = select(0, &readable, nullptr, &failed, &timeout);
      if (ready < 0 || FD_ISSET(s, &failed)) break;
      if (ready == 0) {
        if (callback) callback(nullptr);
        break;
      }
      sockaddr_in from{};
      int fromLen = sizeof(from);
      int n = recvfrom(s, reinterpret_cast<char*>(datagram), sizeof(datagram), 0, reinterpret_cast<sockaddr*>(&from),
                       &fromLen);
      if (n <= 0) break;
      ReceiverInfo info;
      if (ParseDiscoveryReply(datagram, n, from, GetTickCount(), &info) && callback) callback(&info);
    }
  }
}

void TDDiscovery(std::function<void(const ReceiverInfo*)> callback, DiscoveryConfig config) {
  while (g_discoveryEnabled.load()) {
    DiscoverySockets sockets = CreateDiscoverySockets(config);
    DiscoverOnce(sockets, callback, config);
  }
}

void RefreshLocalAddressTables(const DiscoveryConfig& config) {
  std::vector<LocalAddress> addresses;
  // An address the PC no longer has must not be handed to a receiver.
  if (ListAddresses(config, &addresses)) AddToTables(addresses, true);
}

std::map<std::string, std::string> GetLocalAddressMasks() {
  nbase::AutoLock lock(TablesLock());
  return g_localAddressMasks;
}

std::vector<std::string> GetIPHeadList() {
  nbase::AutoLock lock(TablesLock());
  return g_ipHeadList;
}

void ClearLocalAddressTables() {
  nbase::AutoLock lock(TablesLock());
  g_localAddressMasks.clear();
  g_ipHeadList.clear();
}

bool IsOnLocalNetwork(uint32_t peer) {
  nbase::AutoLock lock(TablesLock());
  for (const auto& entry : g_localAddressMasks) {
    in_addr local{}, mask{};
    if (inet_pton(AF_INET, entry.first.c_str(), &local) != 1) continue;
    if (inet_pton(AF_INET, entry.second.c_str(), &mask) != 1) continue;
    if ((local.s_addr & mask.s_addr) == (peer & mask.s_addr)) return true;
  }
  return false;
}
