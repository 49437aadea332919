/*
 * Turns the raw fields of a zip item record into ZipEntry values and judges target paths before
 * unpacking. The functions keep no state between calls, so what matters is the order in which
 * ZipReader uses them. GetItem cleans the name, maps the attributes, sets all three times from the
 * DOS time and then lets the extended timestamps overwrite those they hold. For unpacking,
 * IsSafeZipTarget refuses a target first, and IsAbsoluteZipTarget then decides whether the base
 * folder goes in front.
 */
#include "ui/core/zip_item_info.h"

#include <algorithm>

#include "ui/core/zip_reader.h"

namespace {

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;  // 1970-01-01 in 100 ns

FILETIME FileTimeFromUnixSeconds(int32_t seconds) {
  // Negative seconds (before 1970) wrap in the unsigned sum and still come out right: -1 gives
  // 116444735990000000. Even the lowest int32_t stays above zero.
  const uint64_t value =
      static_cast<uint64_t>(static_cast<int64_t>(seconds) * 10000000LL + kUnixEpochAsFileTime);
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(value);
  time.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return time;
}

int32_t ReadInt32(const uint8_t* bytes) {
  // Assembled low byte first, so the data needs no alignment; the casts before shifting keep bit
  // 31 well defined. FF FF FF FF reads as -1.
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) |
                              (static_cast<uint32_t>(bytes[1]) << 8) |
                              (static_cast<uint32_t>(bytes[2]) << 16) |
                              (static_cast<uint32_t>(bytes[3]) << 24));
}

}  // namespace

std::wstring CleanZipItemName(const std::wstring& name) {
  static const wchar_t* const kParentRuns[] = {L"\\..\\", L"\\../", L"/../", L"/..\\"};
  std::wstring result = name;
  // A removal can expose another prefix, so the tests start over: "C:\a\..\b.txt" becomes
  // "\a\..\b.txt", "a\..\b.txt", then "b.txt". A pass that repeats the loop has shortened the
  // string, so it ends.
  for (bool changed = true; changed;) {
    changed = false;
    if (result.size() >= 2 && result[1] == L':') {
      result.erase(0, 2);
      changed = true;
      continue;
    }
    if (!result.empty() && IsSeparator(result[0])) {
      result.erase(0, 1);
      changed = true;
      continue;
    }
    size_t first = std::wstring::npos;
    // npos is the largest size_t, so a run that is not found cannot win the minimum.
    for (const wchar_t* run : kParentRuns) first = std::min(first, result.find(run));
    if (first != std::wstring::npos) {
      result.erase(0, first + 4);
      changed = true;
    }
  }
  return result;
}

bool IsAbsoluteZipTarget(const std::wstring& target) {
  return (!target.empty() && IsSeparator(target[0])) || (target.size() >= 2 && target[1] == L':');
}

bool IsSafeZipTarget(const std::wstring& target) {
  if (target.empty()) return false;
  for (size_t i = 0; i < target.size(); ++i) {
    // A colon names a drive or an alternate data stream; only the drive of
    // a fully absolute target ("C:\...") may have one: "C:x" is relative to
    // whatever folder drive C is in.
    if (target[i] == L':' && !(i == 1 && target.size() > 2 && IsSeparator(target[2]))) {
      return false;
    }
  }
  size_t segmentStart = 0;
  // Goes one step past the last character so that a final segment without a separator is compared
  // too. "a\..\b" is refused, while "a..b\c" passes.
  for (size_t i = 0; i <= target.size(); ++i) {
    if (i == target.size() || IsSeparator(target[i])) {
      if (target.compare(segmentStart, i - segmentStart, L"..") == 0) return false;
      segmentStart = i + 1;
    }
  }
  return true;
}

// Example: host 3 with 0x41ED in the high word has both the directory bit and the write bit set,
// giving directory plus archive without read-only.
uint32_t ZipAttributesFromHost(uint32_t a, uint32_t versionMadeBy) {
  const uint32_t host = (versionMadeBy >> 8) & 0xFF;
  bool readonly, hidden, system, directory, archive;
  if (host == 0 || host == 7 || host == 11 || host == 14) {  // DOS-like hosts
    readonly = (a & 0x01) != 0;
    hidden = (a & 0x02) != 0;
    system = (a & 0x04) != 0;
    directory = (a & 0x10) != 0;
    archive = (a & 0x20) != 0;
  } else {  // Unix mode bits in the high word
    directory = (a & 0x40000000) != 0;
    // The test is inverted because this bit is the owner's write permission.
    readonly = (a & 0x00800000) == 0;
    archive = true;
    hidden = false;
    system = false;
  }
  uint32_t attr = 0;
  if (readonly) attr |= FILE_ATTRIBUTE_READONLY;
  if (hidden) attr |= FILE_ATTRIBUTE_HIDDEN;
  if (system) attr |= FILE_ATTRIBUTE_SYSTEM;
  if (directory) attr |= FILE_ATTRIBUTE_DIRECTORY;
  if (archive) attr |= FILE_ATTRIBUTE_ARCHIVE;
  return attr;
}

FILETIME ZipDosTimeToFileTime(uint32_t dosDateTime) {
  const uint32_t date = dosDateTime >> 16;
  const uint32_t time = dosDateTime & 0xFFFF;
  SYSTEMTIME local = {};
  local.wYear = static_cast<WORD>((date >> 9) + 1980);
  local.wMonth = static_cast<WORD>((date >> 5) & 0xF);
  local.wDay = static_cast<WORD>(date & 0x1F);
  local.wHour = static_cast<WORD>(time >> 11);
  local.wMinute = static_cast<WORD>((time >> 5) & 0x3F);
  // Seconds are stored in steps of two: a low half of 0x6DAF gives hour 13, minute 45, second 30.
  local.wSecond = static_cast<WORD>((time & 0x1F) * 2);
  FILETIME localTime = {};
  FILETIME utc = {};
  // Month 0, day 0, hour 24 and the like are refused by the conversion: such
  // an item simply gets no time.
  if (!SystemTimeToFileTime(&local, &localTime) || !LocalFileTimeToFileTime(&localTime, &utc)) {
    return FILETIME{};
  }
  return utc;
}

void ZipApplyExtendedTimes(const uint8_t* extra, size_t length, ZipEntry* entry) {
  if (!extra) return;
  size_t pos = 0;
  while (pos + 4 <= length) {
    const size_t size = extra[pos + 2] | (static_cast<size_t>(extra[pos + 3]) << 8);
    if (!(extra[pos] == 'U' && extra[pos + 1] == 'T')) {
      pos += 4 + size;
      continue;
    }
    // The block's data, cut to what the field really holds.
    const uint8_t* data = extra + pos + 4;
    const size_t available = std::min(size, length - pos - 4);
    if (available < 1) return;
    const uint8_t flags = data[0];
    size_t at = 1;
    FILETIME* const targets[] = {&entry->mtime, &entry->atime, &entry->ctime};
    // Times are packed without gaps, so a clear bit takes no bytes: flags 5 puts mtime at offset 1
    // and ctime at 5.
    for (int bit = 0; bit < 3; ++bit) {
      if (!(flags & (1 << bit))) continue;
      // A block announcing more times than it holds keeps those already applied; the others stay
      // as the caller set them.
      if (at + 4 > available) return;
      *targets[bit] = FileTimeFromUnixSeconds(ReadInt32(data + at));
      at += 4;
    }
    return;  // only the first "UT" block counts
  }
}
