// The table of pushed files: id text to the staged file's path. Refilled by
// each push on the UI thread while the file server's connections look ids
// up.
#pragma once

#include <map>
#include <mutex>
#include <string>

class FileIdTable {
 public:
  void Clear();
  // False (and nothing changed) when the id is already taken.
  bool Add(const std::string& id, const std::wstring& path);
  bool Contains(const std::string& id) const;
  // Empty when the id is unknown.
  std::wstring Find(const std::string& id) const;
  size_t Size() const;
  std::map<std::string, std::wstring> Snapshot() const;

 private:
  mutable std::mutex mLock;
  std::map<std::string, std::wstring> mPaths;
};

// The files of the current push (the program's one table).
extern FileIdTable fileIdToFileName;
