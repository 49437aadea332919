// Runs a command of the Linux host from a test running under Wine, so that
// results can be checked by tools that are not ours (openssl, md5sum).
//
// Wine starts Unix executables through CreateProcess but gives back no
// process handle, so the command runs inside a small shell script that
// writes its exit status to a marker file, which the test polls for.
#pragma once

#include <string>

namespace hostcmd {

// Unix path of a Windows path (the path must exist or its folder must);
// empty when the conversion is not available.
std::string ToHostPath(const std::wstring& windowsPath);

// A fresh folder for one test, removed (with its files) on destruction.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  bool Valid() const { return !mPath.empty(); }
  // Windows path ending in a backslash.
  const std::wstring& Path() const { return mPath; }
  std::wstring File(const std::wstring& name) const { return mPath + name; }
  std::string HostFile(const std::wstring& name) const { return ToHostPath(mPath) + "/" + WideToNarrow(name); }

  static std::string WideToNarrow(const std::wstring& text);

 private:
  std::wstring mPath;
};

struct HostResult {
  bool ran = false;       // the command was started and finished in time
  int exitCode = -1;
  std::string output;     // stdout and stderr together
};

// Runs |command| with /bin/sh on the host; waits at most |timeoutMs|.
HostResult RunHostCommand(const std::string& command, int timeoutMs = 60000);

bool WriteBinaryFile(const std::wstring& path, const void* data, size_t size);
bool ReadBinaryFile(const std::wstring& path, std::string* data);

}  // namespace hostcmd
