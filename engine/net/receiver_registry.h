// The receivers found on the network: merged by IPv4 address, aged out after
// a silence, kept sorted by name then address text. Written by the discovery
// thread (and by the session client for announced codes), read by the UI;
// every operation holds the registry lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/net/receiver_info.h"  // winsock2.h before windows.h
#include "base/lock.h"

class ReceiverRegistry {
 public:
  using TickSource = uint32_t (*)();
  static constexpr uint32_t kDefaultMaxAgeMs = 10000;
  // Receivers listed at most. A meeting-room network has a handful to a few
  // dozen; the cap only holds a flood of replies from many (spoofed)
  // addresses, which would otherwise grow the list and the UI's refresh work.
  static constexpr size_t kMaxReceivers = 256;

  ReceiverRegistry();

  // The process-wide registry.
  static ReceiverRegistry& Instance();

  // Test seams: the clock (GetTickCount by default) and the age after which
  // a silent receiver is dropped.
  void SetTickSource(TickSource source);
  void SetMaxAge(uint32_t ms);
  uint32_t Now() const;

  // Replaces the entry with info's IPv4 address (or appends info, unless
  // kMaxReceivers are listed), drops the other entries not heard for the
  // maximum age, and sorts. With null only drops and sorts.
  void Update(const ReceiverInfo* info);

  // Called (on the updating thread, outside the lock) whenever Update adds
  // a receiver not listed before, so that a page showing the list can show
  // it at once instead of at its next refresh. Null: nobody is told.
  void SetAddedListener(std::function<void()> listener);

  bool FindByAddress(const sockaddr_in& address, ReceiverInfo* info) const;
  bool ContainsIP(const wchar_t* ipText) const;
  // The address of the first entry announcing exactly |code| (6 characters);
  // false (address zeroed) when none does or its address is 0.
  bool ParseScreenCodeString(const wchar_t* code, sockaddr_in* address) const;
  // Stores a code the receiver announced over the control connection into
  // its entry; false when the receiver is not listed.
  bool SetCode(const sockaddr_in& address, const wchar_t* code);

  // Drops the entry with |address|'s IPv4 address (a receiver that no longer
  // answers); false when none was listed. Its next reply lists it again.
  bool Remove(const sockaddr_in& address);

  std::vector<ReceiverInfo> Snapshot() const;
  size_t Count() const;
  void Clear();

 private:
  // Update under the lock; whether info was added.
  bool Merge(const ReceiverInfo* info);

  mutable nbase::Lock mLock;
  std::vector<ReceiverInfo> mEntries;
  TickSource mTick;
  uint32_t mMaxAge = kDefaultMaxAgeMs;
  bool mDropping = false;  // a new receiver was dropped since the last one added
  std::function<void()> mAdded;
};

// The process-wide registry's ParseScreenCodeString.
bool ParseScreenCodeString(const wchar_t* code, sockaddr_in* address);
