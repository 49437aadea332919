// The receiver's list of the senders connected to it (TYPE_CLIENT_LIST): a
// JSON array of objects, one per sender. The network session and the
// dongle's reader both hand the message to ReadClientList, which walks the
// array once, item to item, so a list costs time linear in its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One sender of the list.
struct ClientListEntry {
  uint64_t clientId = 0;
  wchar_t name[40] = {};
  int32_t position = 0;  // 1-based order in the list
  uint8_t isLock = 0;
  uint8_t speaker = 0;
  uint8_t isShare = 0;
  uint8_t isStop = 0;
  uint8_t isReverseMirroring = 0;
  std::string clientMode;
  uint8_t hasExeclusive = 0;  // the same in every entry: some sender is locked
};

// More senders than any meeting room holds: the entries past it are dropped
// (counted in ClientListRead::dropped), so a receiver that sends a list of
// any length costs the session and the ball's menu bounded memory and work.
constexpr size_t kMaxClientListEntries = 1024;

struct ClientListRead {
  bool parsed = false;         // false: the text is not JSON
  size_t errorOffset = 0;      // where parsing stopped, when not parsed
  // The first kMaxClientListEntries entries in the list's order; a repeated
  // id is kept as often as it comes. A text that is JSON but not an array
  // gives none.
  std::vector<ClientListEntry> entries;
  size_t dropped = 0;          // entries past kMaxClientListEntries
  bool anyLocked = false;      // some entry, kept or dropped, is locked
};

// Reads the list from |text| (UTF-8 JSON). Members are matched ignoring
// case; a missing or mistyped member reads as 0 or empty, a flag as the low
// byte of its integer, a name is cut to 39 characters. Every kept entry's
// hasExeclusive is anyLocked.
ClientListRead ReadClientList(const std::string& text);
