#pragma once

#include <windows.h>
#include <setupapi.h>

#include <memory>
#include <type_traits>

// Owners of the setup API's device sets and of registry keys.
struct DevInfoCloser {
  void operator()(HDEVINFO set) const { SetupDiDestroyDeviceInfoList(set); }
};
using ScopedDevInfo = std::unique_ptr<void, DevInfoCloser>;

struct KeyCloser {
  void operator()(HKEY key) const { RegCloseKey(key); }
};
using ScopedKey = std::unique_ptr<std::remove_pointer<HKEY>::type, KeyCloser>;
