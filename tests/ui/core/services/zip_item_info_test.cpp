/*
 * Checks the helpers that turn raw zip header values into listing data, using literal input tables
 * and no archive file. Names go through two separate stages: one cleans a stored name for listing,
 * the other decides whether a target may be unpacked, so a name can pass the first unchanged and
 * still be refused by the second. Times are compared as 64-bit counts of 100-nanosecond ticks. The
 * tests share only constants and small converters, so their order doesn't matter.
 */
#include "ui/core/zip_item_info.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/core/zip_reader.h"

namespace {

// The cast must come before the shift, because shifting a 32-bit DWORD by 32 bits is undefined.
uint64_t AsInteger(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// A field that still holds a tiny value such as 1, 2 or 3 ticks was left alone by the code under
// test.
FILETIME Marker(uint32_t value) {
  FILETIME time;
  time.dwLowDateTime = value;
  time.dwHighDateTime = 0;
  return time;
}

// 1 January 1970 UTC as a FILETIME; each Unix second adds 10,000,000 ticks.
constexpr uint64_t kEpoch = 116444736000000000ULL;

}  // namespace

// A parent run counts only with a separator on both sides, and everything up to the last one is
// dropped: "a/b/../c.txt" loses "a/b/../". That is why "../x" and "a/.." stay as they are.
TEST(ZipItemName, CleansDrivesSeparatorsAndParentRuns) {
  const struct {
    const wchar_t* stored;
    const wchar_t* listed;
  } kCases[] = {
      {L"plain/file.txt", L"plain/file.txt"},
      {L"../../x.txt", L"x.txt"},
      {L"a/b/../c.txt", L"c.txt"},
      {L"C:\\dir\\f", L"dir\\f"},
      {L"C:x", L"x"},
      {L"/abs/f", L"abs/f"},
      {L"\\\\server\\share\\f", L"server\\share\\f"},
      {L"/C:/x", L"x"},
      {L"../x", L"../x"},  // nothing before it: kept, and refused at unpacking
      {L"a/..", L"a/.."},
      {L"a\\..\\b/../c", L"c"},
      {L"", L""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(CleanZipItemName(c.stored), c.listed) << c.stored;
  }
}

// Only a whole ".." segment is refused, and a colon is accepted only in a drive prefix that is
// followed by a separator.
TEST(ZipItemName, OnlySafeTargetsMayBeUnpacked) {
  const struct {
    const wchar_t* target;
    bool safe;
  } kCases[] = {
      {L"a.txt", true},
      {L"dir/sub/a.txt", true},
      {L"dir\\sub\\", true},
      {L"..a/b..c/...", true},  // dots that are not a ".." segment
      {L"../a.txt", false},
      {L"a/../b.txt", false},
      {L"a\\..", false},
      {L"..", false},
      {L"a.txt:stream", false},
      {L"C:a.txt", false},  // drive-relative: no drive may come in through a name
      {L"C:\\out\\a.txt", true},
      {L"C:\\out\\a.txt:s", false},
      {L"\\\\?\\C:\\a.txt", false},
      {L"/out/a.txt", true},
      {L"", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(IsSafeZipTarget(c.target), c.safe) << c.target;
  }
}

// Host 3 takes its attributes from the Unix mode in the upper 16 bits. Mode 0100444 lacks the
// owner-write bit 0200, so it gives read-only; a value of 0x37 leaves the mode at 0, with the same
// result.
TEST(ZipItemName, MapsHostAttributes) {
  const struct {
    uint32_t external;
    uint32_t host;
    uint32_t attr;
  } kCases[] = {
      {0x01 | 0x02 | 0x04 | 0x10 | 0x20, 0, 0x37},
      {0x20, 11, FILE_ATTRIBUTE_ARCHIVE},
      {0x02, 14, FILE_ATTRIBUTE_HIDDEN},
      {0x10, 7, FILE_ATTRIBUTE_DIRECTORY},
      {0100644u << 16, 3, FILE_ATTRIBUTE_ARCHIVE},
      {0100444u << 16, 3, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY},
      {0040755u << 16, 3, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_DIRECTORY},
      {0x37, 3, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY},  // DOS bits mean nothing here
  };
  for (const auto& c : kCases) {
    // The host number sits in the high byte of the version field, above the version 20.
    EXPECT_EQ(ZipAttributesFromHost(c.external, (c.host << 8) | 20), c.attr)
        << std::hex << c.external << " host " << c.host;
  }
}

TEST(ZipItemTime, InvalidDosDatesGiveZero) {
  const uint32_t kInvalid[] = {
      (0u << 16),                                  // month 0, day 0
      ((40u << 9 | 13u << 5 | 1u) << 16),          // month 13
      ((40u << 9 | 2u << 5 | 30u) << 16),          // 30 February
      ((40u << 9 | 1u << 5 | 1u) << 16) | (24u << 11),  // hour 24
  };
  for (uint32_t value : kInvalid) {
    const FILETIME time = ZipDosTimeToFileTime(value);
    EXPECT_EQ(AsInteger(time), 0u) << std::hex << value;
  }
  // 2020-02-29 13:45:58 local.
  const uint32_t valid = ((40u << 9 | 2u << 5 | 29u) << 16) | (13u << 11 | 45u << 5 | 29u);
  // Seconds are stored halved, so 29 means 58, and year 40 counts from 1980. Going back through
  // local time keeps the expected values independent of the machine's time zone.
  const FILETIME utc = ZipDosTimeToFileTime(valid);
  FILETIME local = {};
  FileTimeToLocalFileTime(&utc, &local);
  SYSTEMTIME fields = {};
  FileTimeToSystemTime(&local, &fields);
  EXPECT_EQ(fields.wYear, 2020);
  EXPECT_EQ(fields.wDay, 29);
  EXPECT_EQ(fields.wSecond, 58);
}

TEST(ZipItemTime, ExtendedTimestampWalkStaysInsideTheField) {
  const FILETIME dosM = Marker(1), dosA = Marker(2), dosC = Marker(3);
  const struct {
    const char* what;
    std::vector<uint8_t> extra;
    // An expected 1, 2 or 3 here means the marker set below must survive.
    uint64_t mtime, atime, ctime;
  } kCases[] = {
      {"modification only", {'U', 'T', 5, 0, 1, 100, 0, 0, 0}, kEpoch + 1000000000ULL, 2, 3},
      {"all three",
       {'U', 'T', 13, 0, 7, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0},
       kEpoch + 10000000ULL, kEpoch + 20000000ULL, kEpoch + 30000000ULL},
      {"access only", {'U', 'T', 5, 0, 2, 1, 0, 0, 0}, 1, kEpoch + 10000000ULL, 3},
      {"after another block",
       {'u', 'x', 2, 0, 9, 9, 'U', 'T', 5, 0, 1, 1, 0, 0, 0},
       kEpoch + 10000000ULL, 2, 3},
      {"negative seconds", {'U', 'T', 5, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}, kEpoch - 10000000ULL, 2, 3},
      {"claims more than it holds", {'U', 'T', 13, 0, 7, 1, 0, 0, 0, 2, 0}, kEpoch + 10000000ULL, 2,
       3},
      {"size bigger than the field", {'U', 'T', 0xFF, 0xFF, 1, 1, 0}, 1, 2, 3},
      {"no data", {'U', 'T', 0, 0}, 1, 2, 3},
      {"header cut short", {'U', 'T', 5}, 1, 2, 3},
      {"skipped block runs off the end", {'x', 'y', 0xF0, 0xFF, 'U', 'T', 5, 0, 1, 1, 0, 0, 0}, 1, 2,
       3},
      {"only the first UT counts",
       {'U', 'T', 5, 0, 1, 1, 0, 0, 0, 'U', 'T', 5, 0, 1, 2, 0, 0, 0},
       kEpoch + 10000000ULL, 2, 3},
  };
  // A block is a two-byte id, a little-endian size, a flag byte and then four bytes of signed
  // seconds per flag bit: 1 modification, 2 access, 4 creation. In "claims more than it holds" the
  // first time is complete and is used, while the two bytes left over can't form a second one.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ZipEntry entry = {};
    entry.mtime = dosM;
    entry.atime = dosA;
    entry.ctime = dosC;
    // A copy of exactly the field's bytes, so reading past it is caught by
    // the heap checks of a debug run.
    std::vector<uint8_t> exact(c.extra);
    ZipApplyExtendedTimes(exact.data(), exact.size(), &entry);
    EXPECT_EQ(AsInteger(entry.mtime), c.mtime);
    EXPECT_EQ(AsInteger(entry.atime), c.atime);
    EXPECT_EQ(AsInteger(entry.ctime), c.ctime);
  }
}
