// Where the notices read the connected receiver's name: the dongle link's
// report and the network connection with the receiver list. Tests replace
// the sources; the program keeps the defaults.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct NoticeSources {
  // True while the USB dongle link is open.
  std::function<bool()> dongleOpen;
  // The receiver's name as the dongle link keeps it (UTF-8).
  std::function<std::string()> dongleReceiverName;
  // The IPv4 address (network byte order) of the current network
  // connection to the receiver.
  std::function<uint32_t()> networkPeer;
  // The receiver list's name for an address (the whole name the receiver
  // gave); false when it has none.
  std::function<bool(uint32_t address, std::wstring*)> receiverNameByAddress;

  // The dongle name converted to wide text ("" without a source).
  std::wstring DongleReceiverName() const;
};

// The sources in use (the defaults until SetNoticeSources replaces them).
const NoticeSources& GetNoticeSources();
// Empty members keep their defaults; a default-made NoticeSources restores
// all of them.
void SetNoticeSources(const NoticeSources& sources);

// The name of the connected receiver for the screen-cast invitation: the
// dongle's receiver name (at most 64 characters) while the dongle link is
// open; else the receiver list's whole name for the network peer; else the
// peer's address as "%d.%d.%d.%d".
std::wstring ConnectedReceiverName();
