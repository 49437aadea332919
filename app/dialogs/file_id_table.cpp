#include "app/dialogs/file_id_table.h"

FileIdTable fileIdToFileName;

void FileIdTable::Clear() {
  std::lock_guard<std::mutex> lock(mLock);
  mPaths.clear();
}

bool FileIdTable::Add(const std::string& id, const std::wstring& path) {
  std::lock_guard<std::mutex> lock(mLock);
  return mPaths.emplace(id, path).second;
}

bool FileIdTable::Contains(const std::string& id) const {
  std::lock_guard<std::mutex> lock(mLock);
  return mPaths.count(id) != 0;
}

std::wstring FileIdTable::Find(const std::string& id) const {
  std::lock_guard<std::mutex> lock(mLock);
  auto it = mPaths.find(id);
  return it == mPaths.end() ? std::wstring() : it->second;
}

size_t FileIdTable::Size() const {
  std::lock_guard<std::mutex> lock(mLock);
  return mPaths.size();
}

std::map<std::string, std::wstring> FileIdTable::Snapshot() const {
  std::lock_guard<std::mutex> lock(mLock);
  return mPaths;
}
