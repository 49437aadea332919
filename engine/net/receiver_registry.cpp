#include "engine/net/receiver_registry.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>

#include "base/log.h"

namespace {

uint32_t SystemTick() { return GetTickCount(); }

// Compares as unsigned 16-bit code units, like wcscmp on Windows.
int CompareUnits(const wchar_t* a, const wchar_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint16_t ca = static_cast<uint16_t>(a[i]);
    uint16_t cb = static_cast<uint16_t>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
  return 0;
}

template <size_t N>
void CopyText(wchar_t (&dest)[N], const wchar_t* text) {
  size_t i = 0;
  for (; text && text[i] && i + 1 < N; ++i) dest[i] = text[i];
  for (; i < N; ++i) dest[i] = 0;
}

}  // namespace

ReceiverRegistry::ReceiverRegistry() : mTick(&SystemTick) {}

ReceiverRegistry& ReceiverRegistry::Instance() {
  static ReceiverRegistry registry;
  return registry;
}

void ReceiverRegistry::SetTickSource(TickSource source) {
  nbase::AutoLock lock(mLock);
  mTick = source ? source : &SystemTick;
}

void ReceiverRegistry::SetMaxAge(uint32_t ms) {
  nbase::AutoLock lock(mLock);
  mMaxAge = ms;
}

uint32_t ReceiverRegistry::Now() const {
  nbase::AutoLock lock(mLock);
  return mTick();
}

void ReceiverRegistry::SetAddedListener(std::function<void()> listener) {
  nbase::AutoLock lock(mLock);
  mAdded = std::move(listener);
}

void ReceiverRegistry::Update(const ReceiverInfo* info) {
  std::function<void()> added;
  if (Merge(info)) {
    nbase::AutoLock lock(mLock);
    added = mAdded;
  }
  if (added) added();
}

bool ReceiverRegistry::Merge(const ReceiverInfo* info) {
  nbase::AutoLock lock(mLock);
  const uint32_t now = mTick();
  bool matched = false;
  for (auto it = mEntries.begin(); it != mEntries.end();) {
    if (info && it->address.sin_addr.s_addr == info->address.sin_addr.s_addr) {
      *it = *info;
      matched = true;
      ++it;
      continue;
    }
    // The age as a signed difference of ticks: right across the tick
    // counter's wrap and during the first seconds after boot, where
    // "lastSeen <= now - maxAge" in unsigned arithmetic drops everything.
    int32_t age = static_cast<int32_t>(now - it->lastSeen);
    if (age >= 0 && static_cast<uint32_t>(age) >= mMaxAge) {
      LogPrintf("超时，删除该设备：%lu\n", static_cast<unsigned long>(it->address.sin_addr.s_addr));
      it = mEntries.erase(it);
    } else {
      ++it;
    }
  }
  // Full: a new address is dropped, so the receivers the user already sees
  // (or picked) stay listed; room returns as entries age out.
  const bool added = info && !matched && mEntries.size() < kMaxReceivers;
  if (added) {
    mEntries.push_back(*info);
    mDropping = false;
  } else if (info && !matched && !mDropping) {
    LogPrintf("receiver list full (%u), new receivers ignored until some age out\n",
              static_cast<unsigned>(kMaxReceivers));
    mDropping = true;  // logged once per run of drops, not per reply of a flood
  }
  std::stable_sort(mEntries.begin(), mEntries.end(), [](const ReceiverInfo& a, const ReceiverInfo& b) {
    int byName = CompareUnits(a.name, b.name, 40);
    if (byName != 0) return byName < 0;
    return CompareUnits(a.ipText, b.ipText, 16) < 0;
  });
  return added;
}

bool ReceiverRegistry::FindByAddress(const sockaddr_in& address, ReceiverInfo* info) const {
  nbase::AutoLock lock(mLock);
  for (const ReceiverInfo& entry : mEntries) {
    if (entry.address.sin_addr.s_addr == address.sin_addr.s_addr) {
      if (info) *info = entry;
      return true;
    }
  }
  return false;
}

bool ReceiverRegistry::ContainsIP(const wchar_t* ipText) const {
  if (!ipText) return false;
  nbase::AutoLock lock(mLock);
  for (const ReceiverInfo& entry : mEntries) {
    if (CompareUnits(entry.ipText, ipText, 16) == 0 && wcslen(ipText) < 16) return true;
  }
  return false;
}

bool ReceiverRegistry::ParseScreenCodeString(const wchar_t* code, sockaddr_in* address) const {
  if (!code || wcslen(code) != 6 || !address) return false;
  nbase::AutoLock lock(mLock);
  for (const ReceiverInfo& entry : mEntries) {
    if (CompareUnits(entry.code, code, 7) == 0) {
      *address = entry.address;
      return entry.address.sin_addr.s_addr != 0;
    }
  }
  *address = sockaddr_in{};
  return false;
}

bool ReceiverRegistry::SetCode(const sockaddr_in& address, const wchar_t* code) {
  nbase::AutoLock lock(mLock);
  for (ReceiverInfo& entry : mEntries) {
    if (entry.address.sin_addr.s_addr == address.sin_addr.s_addr) {
      CopyText(entry.code, code);
      return true;
    }
  }
  return false;
}

std::vector<ReceiverInfo> ReceiverRegistry::Snapshot() const {
  nbase::AutoLock lock(mLock);
  return mEntries;
}

size_t ReceiverRegistry::Count() const {
  nbase::AutoLock lock(mLock);
  return mEntries.size();
}

bool ReceiverRegistry::Remove(const sockaddr_in& address) {
  nbase::AutoLock lock(mLock);
  const auto it = std::find_if(mEntries.begin(), mEntries.end(), [&](const ReceiverInfo& entry) {
    return entry.address.sin_addr.s_addr == address.sin_addr.s_addr;
  });
  if (it == mEntries.end()) return false;
  mEntries.erase(it);
  return true;
}

void ReceiverRegistry::Clear() {
  nbase::AutoLock lock(mLock);
  mEntries.clear();
  mDropping = false;
}

bool ParseScreenCodeString(const wchar_t* code, sockaddr_in* address) {
  return ReceiverRegistry::Instance().ParseScreenCodeString(code, address);
}
