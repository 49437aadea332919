// LAN discovery: a 6-byte UDP broadcast probe from every local IPv4 address
// to port 6666, and the receivers' replies turned into ReceiverInfo records.
//
// Building the sockets also records every local address with its subnet
// mask and the first octet of each ("heads"), which the casting-code decoder
// and the same-network checks use. Those tables are guarded by a lock and
// read through copies.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/net/discovery_reply.h"
#include "engine/net/receiver_info.h"

// Switched by the network-mode main window; the discovery thread runs while
// it is set.
extern std::atomic<uint8_t> g_discoveryEnabled;

constexpr uint16_t kDiscoveryPort = 6666;
constexpr int kDiscoveryMaxSockets = 127;
constexpr int kDiscoveryDatagramSize = 1024;

// One local IPv4 address and its subnet mask, as dotted texts.
struct LocalAddress {
  std::string address;
  std::string mask;
};

struct DiscoveryConfig {
  uint16_t port = kDiscoveryPort;           // bound locally and probed
  uint32_t destination = INADDR_BROADCAST;  // network order
  int replyWaitMs = 500;                    // silence that ends a socket's turn
  int maxTurnMs = 2000;                     // a peer that never pauses cannot hold a turn longer
  int maxDatagramsPerTurn = 256;
  int idleSleepMs = 500;                    // a pass without sockets waits this long
  // Local addresses in adapter order; null reads the system's adapter list.
  std::function<bool(std::vector<LocalAddress>*)> listAddresses;
};

// One pass's sockets, each bound to one local address; closed on destruction.
class DiscoverySockets {
 public:
  DiscoverySockets() = default;
  ~DiscoverySockets();
  DiscoverySockets(DiscoverySockets&& other) noexcept;
  DiscoverySockets& operator=(DiscoverySockets&& other) noexcept;
  DiscoverySockets(const DiscoverySockets&) = delete;
  DiscoverySockets& operator=(const DiscoverySockets&) = delete;

  void Close();
  size_t Count() const { return mSockets.size(); }
  const std::vector<std::string>& BoundAddresses() const { return mBound; }

 private:
  friend DiscoverySockets CreateDiscoverySockets(const DiscoveryConfig& config);
  friend void DiscoverOnce(DiscoverySockets& sockets, const std::function<void(const ReceiverInfo*)>& callback,
                           const DiscoveryConfig& config);

  std::vector<SOCKET> mSockets;
  std::vector<std::string> mBound;  // the address of each socket
  sockaddr_in mDestination{};
};

// The probe: 24 10 01 00 00 00.
extern const uint8_t kDiscoveryProbe[6];

// Builds one pass's sockets (a socket whose bind fails is dropped, so that no
// probe leaves from an unintended interface) and adds to the address tables.
DiscoverySockets CreateDiscoverySockets(const DiscoveryConfig& config = DiscoveryConfig());

// Runs one pass: for each socket sends the probe, then hands every reply to
// |callback| until |replyWaitMs| pass in silence (then one null callback) or
// the turn's bounds are reached. With no sockets: one null callback and a
// pause of |idleSleepMs|.
void DiscoverOnce(DiscoverySockets& sockets, const std::function<void(const ReceiverInfo*)>& callback,
                  const DiscoveryConfig& config = DiscoveryConfig());

// Discovery thread body: passes back to back while g_discoveryEnabled is set.
void TDDiscovery(std::function<void(const ReceiverInfo*)> callback, DiscoveryConfig config = DiscoveryConfig());

// Address tables ------------------------------------------------------------

// Replaces the tables by the adapter list as it is now, without opening
// sockets (nothing changes when the list cannot be read).
void RefreshLocalAddressTables(const DiscoveryConfig& config = DiscoveryConfig());
// Local address text -> subnet mask text.
std::map<std::string, std::string> GetLocalAddressMasks();
// Distinct first octets ("192", "10") of the local addresses, first seen first.
std::vector<std::string> GetIPHeadList();
void ClearLocalAddressTables();

// Whether |peer| (network order) lies in the subnet of some local address.
bool IsOnLocalNetwork(uint32_t peer);
