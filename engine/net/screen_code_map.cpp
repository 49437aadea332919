#include "engine/net/screen_code_map.h"

#include <ws2tcpip.h>

#include <atomic>
#include <cstring>
#include <cwchar>

#include "base/log.h"

const wchar_t* g_currentScreenCode = nullptr;
std::atomic<uint8_t> g_screenCodeCheck{0};

namespace {

std::atomic<ResetConnectLabelHook> g_resetConnectLabelHook{nullptr};

int AlphabetIndex(wchar_t c) {
  for (int i = 0; i < 36; ++i) {
    if (static_cast<wchar_t>(kScreenCodeAlphabet[i]) == c) return i;
  }
  return -1;
}

bool CurrentCodeEmpty() { return !g_currentScreenCode || !g_currentScreenCode[0]; }

}  // namespace

ScreenCodeMap& ScreenCodeMap::Instance() {
  static ScreenCodeMap map;
  return map;
}

void ScreenCodeMap::Set(uint32_t address, const std::wstring& code) {
  std::lock_guard<std::mutex> hold(mLock);
  mEntered[address] = code;
}

void ScreenCodeMap::Erase(uint32_t address) {
  std::lock_guard<std::mutex> hold(mLock);
  mEntered.erase(address);
}

void ScreenCodeMap::SetAnnounced(uint32_t address, const std::wstring& code) {
  std::lock_guard<std::mutex> hold(mLock);
  mAnnounced[address] = code;
}

bool ScreenCodeMap::IsCodeValid(uint32_t address) const {
  if (CurrentCodeEmpty()) return true;
  return IsCodeValid(address, g_currentScreenCode);
}

bool ScreenCodeMap::IsCodeValid(uint32_t address, const std::wstring& current) const {
  if (current.empty()) return true;
  std::lock_guard<std::mutex> hold(mLock);
  auto it = mEntered.find(address);
  if (it == mEntered.end()) return false;
  if (g_screenCodeCheck.load()) return it->second == current;
  return !it->second.empty();
}

bool ScreenCodeMap::IsCodeChanged(uint32_t address) const {
  if (CurrentCodeEmpty()) {
    LogPrintf("大屏没有刷新投屏码1\n");
    return false;
  }
  std::lock_guard<std::mutex> hold(mLock);
  auto entered = mEntered.find(address);
  if (entered == mEntered.end()) {
    LogPrintf("大屏没有刷新投屏码2\n");
    return false;
  }
  auto announced = mAnnounced.find(address);
  if (announced == mAnnounced.end()) return false;
  return announced->second != entered->second;
}

void ScreenCodeMap::Clear() {
  std::lock_guard<std::mutex> hold(mLock);
  mEntered.clear();
  mAnnounced.clear();
}

bool DecodeScreenCode(const char* head, const wchar_t* code, in_addr* address) {
  if (!head || !code || !address) return false;
  // Other lengths and characters outside the alphabet would decode to some
  // unrelated address; refuse them.
  if (wcslen(code) != kScreenCodeLength) return false;
  int index[kScreenCodeLength];
  for (int i = 0; i < kScreenCodeLength; ++i) {
    index[i] = AlphabetIndex(code[i]);
    if (index[i] < 0) return false;
  }
  int d[kScreenCodeLength] = {};
  for (int i = 1; i < kScreenCodeLength; ++i) d[i] = ((index[i] - index[0]) % 36 + 36) % 36;
  uint32_t bits = (static_cast<uint32_t>(d[1] & 31) << 19) | (static_cast<uint32_t>(d[2] & 31) << 14) |
                  (static_cast<uint32_t>(d[3] & 31) << 9) | (static_cast<uint32_t>(d[4] & 31) << 4) |
                  static_cast<uint32_t>(d[5] & 15);
  if (std::strlen(head) > 3) return false;

  std::wstring text(head, head + std::strlen(head));
  for (int shift = 16; shift >= 0; shift -= 8) text += L"." + std::to_wstring((bits >> shift) & 255);
  LogPrintfW(L"pStr = %s\n", text.c_str());
  return InetPtonW(AF_INET, text.c_str(), address) == 1;
}

void SetResetConnectLabelHook(ResetConnectLabelHook hook) { g_resetConnectLabelHook = hook; }

void ResetConnectLabel() {
  ResetConnectLabelHook hook = g_resetConnectLabelHook;
  if (hook) hook();
}
