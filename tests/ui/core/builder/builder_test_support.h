// Shared helpers of the layout builder and tab box tests.
#pragma once

#include <windows.h>

#include <string>

#include "base/string_util.h"
#include "ui/core/control.h"
#include "ui/core/global_resources.h"
#include "ui/core/layout_builder.h"
#include "tests/support/log_capture.h"

namespace ui::test {

// Folder of this executable's fixtures, with a trailing separator.
std::wstring BuilderFixtures();

// Builds a layout (text or path) without window or parent.
inline std::unique_ptr<Control> BuildText(const std::wstring& xml,
                                          const CreateControlCallback& callback = nullptr) {
  LayoutBuilder builder;
  return std::unique_ptr<Control>(builder.Create(xml, callback, nullptr, nullptr, nullptr));
}

// A layout file in a scratch folder, removed at scope end.
class ScratchLayout {
 public:
  ScratchLayout() {
    wchar_t folder[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, folder);
    mPath = std::wstring(folder) + L"vz_builder_" + std::to_wstring(::GetCurrentProcessId()) +
            L"_" + std::to_wstring(++s_count) + L".xml";
  }
  ~ScratchLayout() { ::DeleteFileW(mPath.c_str()); }
  bool Write(const std::string& text) const {
    HANDLE file = ::CreateFileW(mPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written,
                                nullptr);
    ::CloseHandle(file);
    return ok && written == text.size();
  }
  const std::wstring& Path() const { return mPath; }

 private:
  static inline int s_count = 0;
  std::wstring mPath;
};

// Captures the log helpers' lines for one test.
using ::test::LogCapture;

// Points the resource path somewhere for one test and restores the
// fixtures folder afterwards.
class ScopedResourcePath {
 public:
  explicit ScopedResourcePath(const std::wstring& path) { GlobalResources::SetResourcePath(path); }
  ~ScopedResourcePath() { GlobalResources::SetResourcePath(BuilderFixtures()); }
  ScopedResourcePath(const ScopedResourcePath&) = delete;
  ScopedResourcePath& operator=(const ScopedResourcePath&) = delete;
};

// Installs a global create-control callback for one test.
class ScopedGlobalCallback {
 public:
  explicit ScopedGlobalCallback(const CreateControlCallback& callback) {
    GlobalResources::SetCreateControlCallback(callback);
  }
  ~ScopedGlobalCallback() { GlobalResources::SetCreateControlCallback(nullptr); }
  ScopedGlobalCallback(const ScopedGlobalCallback&) = delete;
  ScopedGlobalCallback& operator=(const ScopedGlobalCallback&) = delete;
};

}  // namespace ui::test
