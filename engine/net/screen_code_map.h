// Casting codes: the 6-character code that carries the last three octets of
// a receiver's IPv4 address, and per receiver the code the user entered and
// the code the receiver announced. The UI thread writes the maps; the
// casting start thread reads them too, so each map operation holds a lock.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

// Set by the main window: the connected receiver's current code (null or
// empty when it needs none) and whether entered codes must equal it.
extern const wchar_t* g_currentScreenCode;
extern std::atomic<uint8_t> g_screenCodeCheck;

constexpr char kScreenCodeAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kScreenCodeLength = 6;

class ScreenCodeMap {
 public:
  static ScreenCodeMap& Instance();

  void Set(uint32_t address, const std::wstring& code);
  void Erase(uint32_t address);
  // Written when the receiver announces its code.
  void SetAnnounced(uint32_t address, const std::wstring& code);

  // True when the receiver needs no code; false when no code was entered for
  // it; else, with g_screenCodeCheck, whether the entered code is the
  // current one, and without it whether one was entered.
  bool IsCodeValid(uint32_t address) const;
  // The same against |current|, the receiver's code as its connection holds
  // it, for threads that cannot read g_currentScreenCode.
  bool IsCodeValid(uint32_t address, const std::wstring& current) const;
  // Whether the announced code differs from the entered one (false when
  // either is missing or the receiver needs no code).
  bool IsCodeChanged(uint32_t address) const;

  void Clear();

 private:
  mutable std::mutex mLock;
  std::map<uint32_t, std::wstring> mEntered;
  std::map<uint32_t, std::wstring> mAnnounced;
};

// Builds "<head>.<a>.<b>.<c>" from the three octets |code| carries and
// converts it to an address. |head| is the text before the first dot of a
// local address (the first octet: "192", "10", ...). False for a code that is
// not exactly 6 characters of the alphabet, or a head that gives no address.
bool DecodeScreenCode(const char* head, const wchar_t* code, in_addr* address);

// Hook of the receiver list: resets its connect control's text and image.
using ResetConnectLabelHook = void (*)();
void SetResetConnectLabelHook(ResetConnectLabelHook hook);
void ResetConnectLabel();
