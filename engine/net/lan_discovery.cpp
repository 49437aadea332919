/*
 * Finds receivers on the local network by broadcasting a UDP probe from a socket bound to each
 * local IPv4 address and handing the parsed replies to a callback. TDDiscovery repeats the pass
 * while the flag is set: CreateDiscoverySockets lists addresses and binds sockets, then
 * DiscoverOnce sends and listens on one socket after another. Listing addresses also feeds the
 * mask and head tables, which are shared between threads and touched only under TablesLock.
 * Winsock must be started before sockets are created or host names resolved.
 */
#include "engine/net/lan_discovery.h"

#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/lock.h"
#include "base/log.h"
#include "base/string_util.h"
#include "base/startup_trace.h"

// Starts at 0, so TDDiscovery returns at once unless the flag is set before it runs.
std::atomic<uint8_t> g_discoveryEnabled{0};

const uint8_t kDiscoveryProbe[6] = {0x24, 0x10, 0x01, 0x00, 0x00, 0x00};

namespace {

// The function-local static is built on first use, so the lock does not depend on the
// initialization order of other globals.
nbase::Lock& TablesLock() {
  static nbase::Lock lock;
  return lock;
}
std::map<std::string, std::string> g_localAddressMasks;
std::vector<std::string> g_ipHeadList;

// The system's IPv4 addresses from the adapter list, "0.0.0.0" skipped.
bool ListAdapterAddresses(std::vector<LocalAddress>* out) {
  ULONG size = sizeof(IP_ADAPTER_INFO);
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
  ULONG result = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.get()), &size);
  // The first call has room for one adapter; on overflow the system writes the needed byte count
  // into size for the second call. If the list grows in between, the second call fails too and the
  // list counts as unreadable.
  if (result == ERROR_BUFFER_OVERFLOW) {
    buffer.reset(new uint8_t[size]);
    result = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.get()), &size);
  }
  if (result != NO_ERROR) return false;
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.get()); adapter; adapter = adapter->Next) {
    for (IP_ADDR_STRING* ip = &adapter->IpAddressList; ip; ip = ip->Next) {
      std::string address(ip->IpAddress.String);
      if (address.empty() || address == "0.0.0.0") continue;
      out->push_back({address, ip->IpMask.String});
    }
  }
  return true;
}

// The fallback when the adapter list cannot be read: the host name's addresses.
std::vector<LocalAddress> HostNameAddresses() {
  std::vector<LocalAddress> out;
  char host[256] = {};
  if (gethostname(host, sizeof(host) - 1) != 0) return out;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* list = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &list) != 0) return out;
  for (addrinfo* a = list; a; a = a->ai_next) {
    char text[INET_ADDRSTRLEN] = {};
    auto* in = reinterpret_cast<sockaddr_in*>(a->ai_addr);
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text))) out.push_back({text, ""});
  }
  freeaddrinfo(list);
  return out;
}

std::string HeadOf(const std::string& address) { return address.substr(0, address.find('.')); }

bool Unusable(const LocalAddress& a) { return a.address.empty() || a.address == "0.0.0.0"; }

// Clearing and refilling happen under one lock, so a reader never sees the tables half replaced.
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
  return config.listAddresses ? config.listAddresses(out) : ListAdapterAddresses(out);
}

}  // namespace

DiscoverySockets::~DiscoverySockets() { Close(); }

DiscoverySockets::DiscoverySockets(DiscoverySockets&& other) noexcept
    : mSockets(std::move(other.mSockets)), mBound(std::move(other.mBound)), mDestination(other.mDestination) {
  // The source must end up without handles, or its destructor would close sockets that now belong
  // to this object.
  other.mSockets.clear();
  other.mBound.clear();
}

DiscoverySockets& DiscoverySockets::operator=(DiscoverySockets&& other) noexcept {
  if (this != &other) {
    // The handles held so far are closed first; overwriting the vector would leak them.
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
    // Merges rather than replaces, so an address that has gone stays listed until a refresh or
    // clear. Addresses get recorded even if their socket later fails to bind or exceeds the limit.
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
    // Without this option Winsock refuses a sendto to the broadcast address.
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, 1);
    result.mSockets.push_back(s);
    result.mBound.push_back(a.address);
  }
  result.mDestination.sin_family = AF_INET;
  result.mDestination.sin_port = htons(config.port);
  // Already in network order, unlike the port, so it is not converted.
  result.mDestination.sin_addr.s_addr = config.destination;
  return result;
}

void DiscoverOnce(DiscoverySockets& sockets, const std::function<void(const ReceiverInfo*)>& callback,
                  const DiscoveryConfig& config) {
  if (sockets.mSockets.empty()) {
    if (callback) callback(nullptr);
    // Keeps TDDiscovery from spinning when there is no usable address.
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
      // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
      // gives 32 ms.
      DWORD elapsed = GetTickCount() - turnStart;
      if (elapsed >= static_cast<DWORD>(config.maxTurnMs)) break;
      // The wait is cut to what is left of the turn: with the defaults, 1800 ms in, it is 200 ms
      // instead of 500.
      int waitMs = std::min<int>(config.replyWaitMs, config.maxTurnMs - static_cast<int>(elapsed));
      fd_set readable, failed;
      // select overwrites both sets, so they are rebuilt for every datagram.
      FD_ZERO(&readable);
      FD_ZERO(&failed);
      FD_SET(s, &readable);
      FD_SET(s, &failed);
      timeval timeout{waitMs / 1000, (waitMs % 1000) * 1000};
      int ready = select(0, &readable, nullptr, &failed, &timeout);
      if (ready < 0 || FD_ISSET(s, &failed)) break;
      // Only silence is reported with a null callback; a turn ended by an error or by its time or
      // count limit just moves on to the next socket.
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
      // A datagram the parser rejects is dropped but still counts towards maxDatagramsPerTurn.
      if (ParseDiscoveryReply(datagram, n, from, GetTickCount(), &info) && callback) callback(&info);
    }
  }
}

// The flag is read only between passes, so clearing it takes effect after the current pass has
// served its sockets. Each pass builds new sockets, which picks up address changes, and closes
// them at the end of the iteration.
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
  // The copy is made before the lock is released, so callers can iterate over it freely.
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
