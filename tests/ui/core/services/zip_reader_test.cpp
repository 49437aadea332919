/*
 * Runs the zip reader against fixture archives, from opening through listing and lookup to
 * unpacking into memory, files and handles. A typical test opens a fixture, finds an item's index
 * by its listed name, extracts by that index and compares the bytes with content rebuilt by a
 * helper. Where relative file targets are unpacked, the base folder is set first. ZipOpen and
 * ZipClose also leave their result in the global g_zipLastError, so it has to be read before the
 * next such call.
 */
#include "ui/core/zip_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_files.h"

namespace {

std::wstring ZipFixture(const wchar_t* name) {
  return test::FixturePath(std::wstring(L"zip/") + name);
}

// A failed open gives an empty holder, so callers assert that it isn't null before they use it.
// The size argument is 0 because the source is a path.
ScopedZipHandle OpenFixture(const wchar_t* name, const char* password = nullptr) {
  return ScopedZipHandle(ZipOpen(ZipFixture(name).c_str(), 0, kZipSourceFile, password));
}

// The text of basic.xml as make_fixtures.sh writes it.
std::string ExpectedBasicXml() {
  // Has to match the fixture byte for byte, since the tests use both its content and its length.
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Window size=\"400,300\">\n";
  for (int i = 1; i <= 900; ++i) {
    text += "  <Label name=\"label_" + std::to_string(i) + "\" text=\"row " + std::to_string(i) +
            " of the list\" width=\"stretch\"/>\n";
  }
  return text + "</Window>\n";
}

std::string ExpectedEncryptedText() {
  std::string text;
  for (int i = 1; i <= 200; ++i) text += "line " + std::to_string(i) + " of the encrypted text\n";
  return text;
}

// Index -1 asks for the archive summary, whose own index field holds the number of items. On a
// miss the entry may still hold some other item, so it means something only when the result is 0
// or more.
int FindItem(ZipHandle* zip, const std::wstring& name, ZipEntry* entry) {
  ZipEntry summary = {};
  if (ZipGetItem(zip, -1, &summary) != kZipOk) return -1;
  for (int i = 0; i < summary.index; ++i) {
    // An item that can't be listed is passed over instead of ending the search.
    if (ZipGetItem(zip, i, entry) == kZipOk && name == entry->name) return i;
  }
  return -1;
}

std::string ToString(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Unpacks a whole item into memory through ExtractItem(kind 3).
uint32_t ReadItem(ZipReader* reader, int index, size_t size, std::string* out) {
  // An empty item still gets a one-byte block, so that data() points at real storage while the
  // size passed on stays 0.
  std::vector<char> block(size > 0 ? size : 1);
  const uint32_t result =
      reader->ExtractItem(index, block.data(), static_cast<uint32_t>(size), kZipSourceMemory);
  // The copy is made whatever the result was, so the text is meaningful only when the call
  // returned kZipOk.
  out->assign(block.data(), size);
  return result;
}

FILETIME UtcFileTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  // Zeroing the structure also sets the milliseconds to 0, which the exact comparisons in SameTime
  // depend on.
  SYSTEMTIME utc = {};
  utc.wYear = year;
  utc.wMonth = month;
  utc.wDay = day;
  utc.wHour = hour;
  utc.wMinute = minute;
  utc.wSecond = second;
  FILETIME time = {};
  SystemTimeToFileTime(&utc, &time);
  return time;
}

// The local wall-clock time a UTC FILETIME stands for.
SYSTEMTIME AsLocalTime(const FILETIME& utc) {
  FILETIME local = {};
  FileTimeToLocalFileTime(&utc, &local);
  SYSTEMTIME fields = {};
  FileTimeToSystemTime(&local, &fields);
  return fields;
}

bool SameTime(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

bool IsZeroTime(const FILETIME& time) {
  return time.dwLowDateTime == 0 && time.dwHighDateTime == 0;
}

}  // namespace

TEST(ZipReader, ListsInfoZipTreeWithFolders) {
  ScopedZipHandle zip = OpenFixture(L"infozip_tree.zip");
  ASSERT_NE(zip, nullptr);
  EXPECT_EQ(g_zipLastError, kZipOk);

  ZipEntry summary = {};
  ASSERT_EQ(ZipGetItem(zip.get(), -1, &summary), kZipOk);
  // The summary reuses the entry type: index is the item count, folders included, while the name
  // and size stay empty.
  EXPECT_EQ(summary.index, 11);
  EXPECT_STREQ(summary.name, L"");
  EXPECT_EQ(summary.uncSize, 0u);

  const struct {
    const wchar_t* name;
    bool directory;
    uint32_t size;
  } kItems[] = {
      {L"resources_softV1/", true, 0},
      {L"resources_softV1/noise.bin", false, 20000},
      {L"resources_softV1/empty.txt", false, 0},
      {L"resources_softV1/themes/default/basic/", true, 0},
      {L"resources_softV1/themes/default/basic/basic.xml", false,
       static_cast<uint32_t>(ExpectedBasicXml().size())},
      {L"resources_softV1/lang/en_US/gdstrings.ini", false, 32},
  };
  for (const auto& item : kItems) {
    SCOPED_TRACE(testing::Message() << item.name);
    ZipEntry entry = {};
    const int index = FindItem(zip.get(), item.name, &entry);
    // Stops the test on a miss, because the entry would then describe the wrong item.
    ASSERT_GE(index, 0);
    EXPECT_EQ(entry.index, index);
    EXPECT_EQ((entry.attr & FILE_ATTRIBUTE_DIRECTORY) != 0, item.directory);
    // Unix hosts: every item is marked archive; owner-writable means not read-only.
    EXPECT_NE(entry.attr & FILE_ATTRIBUTE_ARCHIVE, 0u);
    EXPECT_EQ(entry.attr & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(entry.uncSize, item.size);
  }
  ZipEntry noise = {};
  ASSERT_GE(FindItem(zip.get(), L"resources_softV1/noise.bin", &noise), 0);
  EXPECT_EQ(noise.compSize, noise.uncSize);  // stored
  ZipEntry basic = {};
  ASSERT_GE(FindItem(zip.get(), L"resources_softV1/themes/default/basic/basic.xml", &basic), 0);
  EXPECT_LT(basic.compSize, basic.uncSize);  // deflated
}

TEST(ZipReader, TakesTimesFromTheExtendedTimestampField) {
  ScopedZipHandle zip = OpenFixture(L"infozip_tree.zip");
  ASSERT_NE(zip, nullptr);
  ZipEntry entry = {};
  ASSERT_GE(FindItem(zip.get(), L"resources_softV1/themes/default/global.xml", &entry), 0);
  // Info-ZIP's local "UT" block holds the modification and access times.
  EXPECT_TRUE(SameTime(entry.mtime, UtcFileTime(2021, 6, 15, 10, 20, 30)));
  // The access time differs from the modification time, so a swap of the two fields would show up
  // here.
  EXPECT_TRUE(SameTime(entry.atime, UtcFileTime(2022, 1, 2, 3, 4, 5)));
  // The creation time stays the DOS time, read as local time.
  const SYSTEMTIME created = AsLocalTime(entry.ctime);
  EXPECT_EQ(created.wYear, 2021);
  EXPECT_EQ(created.wMonth, 6);
  EXPECT_EQ(created.wDay, 15);
  EXPECT_EQ(created.wHour, 10);
  EXPECT_EQ(created.wMinute, 20);
  EXPECT_EQ(created.wSecond, 30);
}

TEST(ZipReader, ReadsDosTimesAndAttributesOfPythonArchives) {
  ScopedZipHandle zip = OpenFixture(L"python_items.zip");
  ASSERT_NE(zip, nullptr);
  ZipEntry entry = {};
  ASSERT_GE(FindItem(zip.get(), L"stored.txt", &entry), 0);
  // With one DOS time for the item, the same value is expected in all three fields. It is read as
  // local time, hence the conversion before the comparison.
  for (const FILETIME* time : {&entry.mtime, &entry.atime, &entry.ctime}) {
    const SYSTEMTIME local = AsLocalTime(*time);
    EXPECT_EQ(local.wYear, 2020);
    EXPECT_EQ(local.wMonth, 2);
    EXPECT_EQ(local.wDay, 29);
    EXPECT_EQ(local.wHour, 13);
    EXPECT_EQ(local.wMinute, 45);
    EXPECT_EQ(local.wSecond, 58);
  }
  EXPECT_EQ(entry.attr, static_cast<uint32_t>(FILE_ATTRIBUTE_ARCHIVE));

  ASSERT_GE(FindItem(zip.get(), L"dos_attrs.txt", &entry), 0);
  EXPECT_EQ(entry.attr, static_cast<uint32_t>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                              FILE_ATTRIBUTE_ARCHIVE));
  // A zip folder item is named with a trailing slash, and the lookup needs it because FindItem
  // compares names exactly.
  ASSERT_GE(FindItem(zip.get(), L"Folder/", &entry), 0);
  EXPECT_NE(entry.attr & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // UTF-8 names come out as UTF-16.
  ASSERT_GE(FindItem(zip.get(), L"lang/\u65e5\u672c\u8a9e.txt", &entry), 0);
  EXPECT_EQ(entry.uncSize, 10u);
}

TEST(ZipReader, MemoryFileAndHandleSourcesGiveTheSameItems) {
  const std::vector<uint8_t> archive = test::ReadWholeFile(ZipFixture(L"infozip_tree.zip"));
  ASSERT_FALSE(archive.empty());
  const std::string expected = ExpectedBasicXml();

  // An archive that starts 100 bytes into a file: offsets count from where
  // the handle stood.
  test::ScratchDir scratch;
  const std::wstring shifted = scratch.Path() + L"shifted.bin";
  // The filler makes a reader that counted offsets from the start of the file miss every header by
  // 100 bytes.
  std::string prefixed(100, 'x');
  prefixed.append(archive.begin(), archive.end());
  ASSERT_TRUE(test::WriteWholeFile(shifted, prefixed.data(), prefixed.size()));
  HANDLE file = CreateFileW(shifted.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Must happen before ZipOpen, since the position at that moment is taken as the start of the
  // archive.
  SetFilePointer(file, 100, nullptr, FILE_BEGIN);

  ScopedZipHandle fromMemory(ZipOpen(archive.data(), static_cast<uint32_t>(archive.size()),
                                     kZipSourceMemory, nullptr));
  ScopedZipHandle fromFile = OpenFixture(L"infozip_tree.zip");
  ScopedZipHandle fromHandle(ZipOpen(file, 0, kZipSourceHandle, nullptr));
  // The same lookup and extraction runs on each source, so a difference in the result can come
  // only from how the bytes are fetched.
  for (ZipHandle* zip : {fromMemory.get(), fromFile.get(), fromHandle.get()}) {
    ASSERT_NE(zip, nullptr);
    ZipEntry entry = {};
    const int index = FindItem(zip, L"resources_softV1/themes/default/basic/basic.xml", &entry);
    ASSERT_GE(index, 0);
    std::string text;
    EXPECT_EQ(ReadItem(zip->reader.get(), index, entry.uncSize, &text), kZipOk);
    EXPECT_TRUE(text == expected) << text.size() << " bytes";
  }
  // The zip is closed first, so the size query below shows that closing it did not close the file
  // handle. The test therefore still has to close that handle itself.
  fromHandle.reset();
  // The caller's handle is left open.
  EXPECT_NE(GetFileSize(file, nullptr), INVALID_FILE_SIZE);
  CloseHandle(file);
}

TEST(ZipReader, StoredItemsOfMemoryArchivesAreReadInPlace) {
  // This buffer has to outlive the zip handle and any pointer obtained from FindStoredItem,
  // because the reader works on these bytes directly.
  const std::vector<uint8_t> archive = test::ReadWholeFile(ZipFixture(L"infozip_tree.zip"));
  ASSERT_FALSE(archive.empty());
  ScopedZipHandle fromMemory(ZipOpen(archive.data(), static_cast<uint32_t>(archive.size()),
                                     kZipSourceMemory, nullptr));
  ASSERT_NE(fromMemory, nullptr);
  ZipReader* reader = fromMemory->reader.get();
  ZipEntry entry = {};
  const int noise = FindItem(fromMemory.get(), L"resources_softV1/noise.bin", &entry);
  ASSERT_GE(noise, 0);
  const void* data = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(reader->FindStoredItem(noise, &data, &size), kZipOk);
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The pointer must lie inside the caller's own buffer, which proves that no copy was made. It is
  // strictly above the start because a local header comes before the item's data.
  EXPECT_TRUE(bytes > archive.data() && bytes + size <= archive.data() + archive.size());
  EXPECT_TRUE(std::vector<uint8_t>(bytes, bytes + size) == test::GeneratedNoise(20000));
  // The reader goes on reading other items as before.
  const int basic =
      FindItem(fromMemory.get(), L"resources_softV1/themes/default/basic/basic.xml", &entry);
  ASSERT_GE(basic, 0);
  std::string text;
  EXPECT_EQ(ReadItem(reader, basic, entry.uncSize, &text), kZipOk);
  EXPECT_TRUE(text == ExpectedBasicXml());

  // Deflated, or not in memory: not in place, and nothing handed out.
  EXPECT_EQ(reader->FindStoredItem(basic, &data, &size), kZipNotInPlace);
  // Both outputs still held the values for noise.bin before the refused call, so these checks show
  // that a refusal clears them.
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
  ScopedZipHandle fromFile = OpenFixture(L"infozip_tree.zip");
  ASSERT_NE(fromFile, nullptr);
  // The index found in the memory archive can be reused because both handles were opened on the
  // same fixture.
  EXPECT_EQ(fromFile->reader->FindStoredItem(noise, &data, &size), kZipNotInPlace);
  // The count is one past the last valid index. Unlike in ZipGetItem, -1 has no special meaning
  // here.
  EXPECT_EQ(reader->FindStoredItem(reader->GetCount(), &data, &size), kZipBadArgs);
  EXPECT_EQ(reader->FindStoredItem(-1, &data, &size), kZipBadArgs);
}

TEST(ZipReader, MemoryExtractionContinuesInPieces) {
  ScopedZipHandle zip = OpenFixture(L"infozip_tree.zip");
  ASSERT_NE(zip, nullptr);
  ZipReader* reader = zip->reader.get();
  ZipEntry entry = {};
  const int noise = FindItem(zip.get(), L"resources_softV1/noise.bin", &entry);
  ASSERT_GE(noise, 0);

  std::vector<uint8_t> collected;
  uint32_t result = kZipMore;
  int calls = 0;
  // The call limit ends the test with a failure if the reader keeps answering kZipMore.
  while (result == kZipMore && calls < 100) {
    uint8_t block[3000];
    const size_t before = collected.size();
    // Repeating the call with the same index carries on where the last one stopped; kZipMore means
    // that bytes remain.
    result = reader->ExtractItem(noise, block, sizeof(block), kZipSourceMemory);
    ++calls;
    // The last block is only partly filled: after six calls 18000 bytes are collected, so 20000 -
    // 18000 = 2000 are taken from the seventh.
    const size_t got = std::min(sizeof(block), entry.uncSize - before);
    collected.insert(collected.end(), block, block + got);
  }
  EXPECT_EQ(result, kZipOk);
  EXPECT_EQ(calls, 7);  // 6 full blocks of 3000 and the last 2000 bytes
  EXPECT_TRUE(collected == test::GeneratedNoise(20000));
}

TEST(ZipReader, UnpacksAWholeArchiveBelowTheBaseFolder) {
  test::ScratchDir scratch;
  ScopedZipHandle zip = OpenFixture(L"infozip_tree.zip");
  ASSERT_NE(zip, nullptr);
  // The test doesn't create this folder, so unpacking has to make it along with the folders below
  // it.
  const std::wstring base = scratch.Path() + L"unpacked";  // no separator: one is added
  ASSERT_EQ(ZipSetBaseDir(zip.get(), base.c_str()), kZipOk);
  ZipEntry summary = {};
  ASSERT_EQ(ZipGetItem(zip.get(), -1, &summary), kZipOk);
  for (int i = 0; i < summary.index; ++i) {
    ZipEntry entry = {};
    ASSERT_EQ(ZipGetItem(zip.get(), i, &entry), kZipOk);
    // The listed name serves as a relative target and lands below the base. Folder items go
    // through the same call and must succeed too.
    EXPECT_EQ(zip->reader->ExtractItem(i, entry.name, 0, kZipSourceFile), kZipOk) << i;
  }
  const std::wstring root = base + L"\\resources_softV1\\";
  EXPECT_TRUE(test::FileExists(root + L"lang\\en_US"));
  EXPECT_TRUE(ToString(test::ReadWholeFile(root + L"themes\\default\\basic\\basic.xml")) ==
              ExpectedBasicXml());
  EXPECT_TRUE(test::ReadWholeFile(root + L"noise.bin") == test::GeneratedNoise(20000));
  // An item without data still has to produce a file, so its existence is checked apart from its
  // content.
  ASSERT_TRUE(test::FileExists(root + L"empty.txt"));
  EXPECT_TRUE(test::ReadWholeFile(root + L"empty.txt").empty());

  // The file carries the item's times.
  HANDLE file = CreateFileW((root + L"themes\\default\\global.xml").c_str(), GENERIC_READ,
                            FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME written = {};
  // Only the last-write time is requested; it must equal the item's modification time to the tick.
  GetFileTime(file, nullptr, nullptr, &written);
  CloseHandle(file);
  EXPECT_TRUE(SameTime(written, UtcFileTime(2021, 6, 15, 10, 20, 30)));
}

TEST(ZipReader, UnpacksIntoAnOpenHandle) {
  test::ScratchDir scratch;
  ScopedZipHandle zip = OpenFixture(L"python_items.zip");
  ASSERT_NE(zip, nullptr);
  ZipEntry entry = {};
  const int index = FindItem(zip.get(), L"deflated.txt", &entry);
  ASSERT_GE(index, 0);
  const std::wstring path = scratch.Path() + L"out.txt";
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, "head:", 5, &written, nullptr);  // unpacked at the handle's position
  // Extraction starts after the five bytes already written, so the item follows "head:" instead of
  // replacing it.
  EXPECT_EQ(zip->reader->ExtractItem(index, file, 0, kZipSourceHandle), kZipOk);
  // The file was opened without sharing, so it can't be read back until this handle is closed.
  CloseHandle(file);
  std::string expected = "head:";
  for (int i = 0; i < 4000; ++i) expected += "deflate me ";
  EXPECT_TRUE(ToString(test::ReadWholeFile(path)) == expected);

  // A folder item into a handle does nothing.
  const int folder = FindItem(zip.get(), L"Folder/", &entry);
  ASSERT_GE(folder, 0);
  // Success with an invalid handle shows that a folder item never writes through the handle.
  EXPECT_EQ(zip->reader->ExtractItem(folder, INVALID_HANDLE_VALUE, 0, kZipSourceHandle), kZipOk);
}

TEST(ZipReader, FolderItemToAFileTargetCreatesTheFolders) {
  test::ScratchDir scratch;
  ScopedZipHandle zip = OpenFixture(L"python_items.zip");
  ASSERT_NE(zip, nullptr);
  ASSERT_EQ(ZipSetBaseDir(zip.get(), scratch.Path().c_str()), kZipOk);
  ZipEntry entry = {};
  const int folder = FindItem(zip.get(), L"Folder/", &entry);
  ASSERT_GE(folder, 0);
  // The given target replaces the item's own name, and all three missing levels are created. The
  // cast is needed because one non-const pointer parameter serves as path, buffer or handle.
  EXPECT_EQ(zip->reader->ExtractItem(folder, const_cast<wchar_t*>(L"x/y/z/"), 0, kZipSourceFile),
            kZipOk);
  const DWORD attributes = GetFileAttributesW((scratch.Path() + L"x\\y\\z").c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

// Passwords are case-sensitive, and an empty or missing one is refused with the same code as a
// wrong one.
TEST(ZipReader, EncryptedItemsNeedTheRightPassword) {
  const std::vector<uint8_t> stored = test::GeneratedNoise(3000);
  const struct {
    const char* password;
    uint32_t expected;
  } kCases[] = {
      {"secret", kZipOk},
      {"Secret", kZipPassword},
      {"", kZipPassword},
      {nullptr, kZipPassword},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.password ? c.password : "(none)");
    // Each case gets its own folder; otherwise the stored.bin unpacked with the right password
    // would still be there when a later case checks that no file exists.
    test::ScratchDir scratch;
    ScopedZipHandle zip = OpenFixture(L"infozip_encrypted.zip", c.password);
    // Opening succeeds even with a wrong password, as listing doesn't need one; the error comes
    // only on extraction.
    ASSERT_NE(zip, nullptr);
    ASSERT_EQ(ZipSetBaseDir(zip.get(), scratch.Path().c_str()), kZipOk);
    ZipEntry entry = {};
    const int deflated = FindItem(zip.get(), L"deflated.txt", &entry);
    ASSERT_GE(deflated, 0);
    std::string text;
    EXPECT_EQ(ReadItem(zip->reader.get(), deflated, entry.uncSize, &text), c.expected);
    if (c.expected == kZipOk) {
      EXPECT_TRUE(text == ExpectedEncryptedText()) << text.size() << " bytes";
    }

    const int storedIndex = FindItem(zip.get(), L"stored.bin", &entry);
    ASSERT_GE(storedIndex, 0);
    // This covers the other combination: a stored item written to a file, after a deflated one
    // read into memory.
    EXPECT_EQ(zip->reader->ExtractItem(storedIndex, entry.name, 0, kZipSourceFile), c.expected);
    if (c.expected == kZipOk) {
      EXPECT_TRUE(test::ReadWholeFile(scratch.Path() + L"stored.bin") == stored);
    } else {
      // A refused password must not leave an empty or partial file behind.
      EXPECT_FALSE(test::FileExists(scratch.Path() + L"stored.bin"));
    }
  }
}

TEST(ZipReader, LocatesItemsIgnoringAsciiCase) {
  ScopedZipHandle zip = OpenFixture(L"python_items.zip");
  ASSERT_NE(zip, nullptr);
  ZipReader* reader = zip->reader.get();
  ZipEntry entry = {};
  const int logo = FindItem(zip.get(), L"Folder/Images/Logo.PNG", &entry);
  ASSERT_GE(logo, 0);
  // LocateItem takes a narrow UTF-8 name, unlike the wide names in the listing, and returns the
  // index or -1.
  EXPECT_EQ(reader->LocateItem("folder/images/logo.png"), logo);
  EXPECT_EQ(reader->LocateItem("FOLDER/IMAGES/LOGO.PNG"), logo);
  // The name is one character short, so a comparison that accepted a mere prefix would wrongly
  // match.
  EXPECT_EQ(reader->LocateItem("Folder/Images/Logo.PN"), -1);
  EXPECT_GE(reader->LocateItem("lang/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt"), 0);
  // Lookups and listings mix freely.
  EXPECT_EQ(reader->LocateItem("stored.txt"), 0);
  std::string text;
  // The lookups above may have moved the reader to other items, so going back to this index shows
  // that listing by index doesn't depend on the last lookup.
  ASSERT_EQ(reader->GetItem(logo, &entry), kZipOk);
  EXPECT_EQ(ReadItem(reader, logo, entry.uncSize, &text), kZipOk);
  EXPECT_EQ(text, "\x89PNG fake");
}

TEST(ZipReader, RefusesBadHandlesKindsAndIndexes) {
  ZipEntry entry = {};
  EXPECT_EQ(ZipClose(nullptr), kZipBadArgs);
  // The error is kept in the global as well as returned, even when there is no handle at all.
  EXPECT_EQ(g_zipLastError, kZipBadArgs);
  EXPECT_EQ(ZipGetItem(nullptr, 0, &entry), kZipBadArgs);
  EXPECT_EQ(ZipSetBaseDir(nullptr, L"x"), kZipBadArgs);

  // This handle has no reader and lives on the stack, so each call must check the kind before it
  // uses the reader, and ZipClose must refuse it without deleting it.
  ZipHandle wrongKind{2, nullptr};
  EXPECT_EQ(ZipGetItem(&wrongKind, 0, &entry), kZipWrongKind);
  EXPECT_EQ(ZipSetBaseDir(&wrongKind, L"x"), kZipWrongKind);
  EXPECT_EQ(ZipClose(&wrongKind), kZipWrongKind);
  EXPECT_EQ(g_zipLastError, kZipWrongKind);

  EXPECT_EQ(ZipOpen(L"Z:\\no\\such\\archive.zip", 0, kZipSourceFile, nullptr), nullptr);
  EXPECT_EQ(g_zipLastError, kZipNoFile);
  const char notZip[] = "this is plain text and no archive at all, though long enough";
  // Data that isn't an archive gives the same code as a missing file, so callers can't tell the
  // two apart.
  EXPECT_EQ(ZipOpen(notZip, sizeof(notZip), kZipSourceMemory, nullptr), nullptr);
  EXPECT_EQ(g_zipLastError, kZipNoFile);
  EXPECT_EQ(ZipOpen(notZip, sizeof(notZip), 4, nullptr), nullptr);
  EXPECT_EQ(g_zipLastError, kZipBadArgs);

  ScopedZipHandle zip = OpenFixture(L"python_items.zip");
  ASSERT_NE(zip, nullptr);
  ZipReader* reader = zip->reader.get();
  // The data isn't a valid archive either, so getting kZipAlreadyOpen shows that the open state is
  // tested before the source is examined.
  EXPECT_EQ(reader->Open(notZip, sizeof(notZip), kZipSourceMemory), kZipAlreadyOpen);
  const int count = reader->GetCount();
  char block[16];
  // Index -1 is left out because ZipGetItem answers it with the summary; extraction, which must
  // refuse it, is tested after the loop.
  for (int index : {-5, -2, count, count + 1}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(ZipGetItem(zip.get(), index, &entry), kZipBadArgs);
    EXPECT_EQ(reader->ExtractItem(index, block, sizeof(block), kZipSourceMemory), kZipBadArgs);
    EXPECT_EQ(reader->ExtractItem(index, const_cast<wchar_t*>(L"x.txt"), 0, kZipSourceFile),
              kZipBadArgs);
  }
  EXPECT_EQ(reader->ExtractItem(-1, block, sizeof(block), kZipSourceMemory), kZipBadArgs);
  // Item and buffer are valid here, so only the kind, just below or above the accepted range, can
  // cause the refusal.
  EXPECT_EQ(reader->ExtractItem(0, block, sizeof(block), 0), kZipBadArgs);
  EXPECT_EQ(reader->ExtractItem(0, block, sizeof(block), 4), kZipBadArgs);
}

TEST(ZipReader, HostileNamesNeverLeaveTheBaseFolder) {
  test::ScratchDir scratch;
  // Two levels below the scratch folder, so a name climbing one or two steps would still land
  // where the checks below can find it.
  const std::wstring base = scratch.Path() + L"inside\\deeper\\";
  ASSERT_TRUE(ZipEnsureDirectory(nullptr, base.c_str()));
  ScopedZipHandle zip = OpenFixture(L"hostile.zip");
  ASSERT_NE(zip, nullptr);
  ASSERT_EQ(ZipSetBaseDir(zip.get(), base.c_str()), kZipOk);

  const struct {
    // Items are addressed by position, because the listed name may differ from the one stored in
    // the archive.
    int index;
    const wchar_t* listed;
    uint32_t result;
    const wchar_t* landsAt;  // below base, when unpacked
  } kCases[] = {
      {0, L"../evil.txt", kZipUnsafeName, nullptr},
      {1, L"evil2.txt", kZipOk, L"evil2.txt"},
      {2, L"c.txt", kZipOk, L"c.txt"},
      {3, L"evil3.txt", kZipOk, L"evil3.txt"},
      {4, L"..\\evil4.txt", kZipUnsafeName, nullptr},
      {5, L"a/..", kZipUnsafeName, nullptr},
      {6, L"ok.txt:stream", kZipUnsafeName, nullptr},
      {7, L"abs/evil5.txt", kZipOk, L"abs\\evil5.txt"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.index);
    ZipEntry entry = {};
    ASSERT_EQ(ZipGetItem(zip.get(), c.index, &entry), kZipOk);
    EXPECT_STREQ(entry.name, c.listed);
    // The cleaned name is checked again as a target: "../evil.txt" is listed as it stands but
    // refused here, while "evil2.txt" has lost its parent part and unpacks below the base.
    EXPECT_EQ(zip->reader->ExtractItem(c.index, entry.name, 0, kZipSourceFile), c.result);
    if (c.landsAt) {
      EXPECT_EQ(ToString(test::ReadWholeFile(base + c.landsAt)), "payload");
    }
  }
  // Nothing reached the folders above the base.
  for (const wchar_t* above : {L"inside\\evil.txt", L"inside\\evil4.txt", L"evil.txt",
                               L"inside\\deeper\\ok.txt", L"inside\\deeper\\a"}) {
    // The last two paths lie inside the base: creating the stream "ok.txt:stream" would also
    // create ok.txt, and handling "a/.." step by step could leave a folder "a".
    EXPECT_FALSE(test::FileExists(scratch.Path() + above)) << above;
  }

  // Explicit targets are checked the same way.
  EXPECT_EQ(zip->reader->ExtractItem(1, const_cast<wchar_t*>(L"sub/../../x.txt"), 0, kZipSourceFile),
            kZipUnsafeName);
  EXPECT_EQ(zip->reader->ExtractItem(1, const_cast<wchar_t*>(L"C:x.txt"), 0, kZipSourceFile),
            kZipUnsafeName);
  const std::wstring absolute = scratch.Path() + L"absolute.txt";
  // A full path with a drive is accepted and isn't joined to the base, so the file lands above
  // that folder. The base applies to relative targets only.
  EXPECT_EQ(zip->reader->ExtractItem(1, const_cast<wchar_t*>(absolute.c_str()), 0, kZipSourceFile),
            kZipOk);
  EXPECT_TRUE(test::FileExists(absolute));
}

TEST(ZipReader, RefusesNamesAndPathsBeyondTheBuffers) {
  ScopedZipHandle zip = OpenFixture(L"hostile.zip");
  ASSERT_NE(zip, nullptr);
  ZipEntry entry = {};
  EXPECT_EQ(ZipGetItem(zip.get(), 8, &entry), kZipTooLong);  // a 304-byte name
  // A short target of the caller's own doesn't help, since the item's stored name already fails to
  // fit.
  EXPECT_EQ(zip->reader->ExtractItem(8, const_cast<wchar_t*>(L"long.txt"), 0, kZipSourceFile),
            kZipTooLong);

  test::ScratchDir scratch;
  const std::wstring tooLong = scratch.Path() + std::wstring(300, L'd');
  EXPECT_EQ(ZipSetBaseDir(zip.get(), tooLong.c_str()), kZipTooLong);
  // A base that fits, with a target that makes the whole path too long.
  std::wstring base = scratch.Path();
  // Pads the base to exactly 240 characters. The scratch path must not be longer than that,
  // because the subtraction is unsigned.
  base += std::wstring(240 - base.size(), L'b');
  ASSERT_EQ(ZipSetBaseDir(zip.get(), base.c_str()), kZipOk);
  const std::wstring target = std::wstring(30, L't') + L".txt";
  // The target has 34 characters, so the joined path reaches at least 274, although each part fits
  // by itself.
  EXPECT_EQ(zip->reader->ExtractItem(1, const_cast<wchar_t*>(target.c_str()), 0, kZipSourceFile),
            kZipTooLong);
  // The same limit holds for creating folders: 240 characters plus 30 are refused with false.
  EXPECT_FALSE(ZipEnsureDirectory(base.c_str(), std::wstring(30, L'f').c_str()));
}

TEST(ZipReader, ItemsWithBrokenTimesGetBoundedTimes) {
  ScopedZipHandle zip = OpenFixture(L"hostile.zip");
  ASSERT_NE(zip, nullptr);
  ZipEntry entry = {};
  ASSERT_GE(FindItem(zip.get(), L"bad_date.txt", &entry), 0);  // month 0, day 0
  // An impossible DOS date becomes a zero time instead of an error, so the item can still be
  // listed.
  EXPECT_TRUE(IsZeroTime(entry.mtime));
  EXPECT_TRUE(IsZeroTime(entry.atime));
  EXPECT_TRUE(IsZeroTime(entry.ctime));

  // "UT" claims all three times in 13 bytes but holds only the first.
  ASSERT_GE(FindItem(zip.get(), L"short_ut.txt", &entry), 0);
  // The one complete value is 1,000,000,000 seconds after 1970, which is this moment. The other
  // two times fall back to the item's DOS date in 2020.
  EXPECT_TRUE(SameTime(entry.mtime, UtcFileTime(2001, 9, 9, 1, 46, 40)));
  EXPECT_EQ(AsLocalTime(entry.atime).wYear, 2020);
  EXPECT_EQ(AsLocalTime(entry.ctime).wYear, 2020);

  // A "UT" header with no data at all leaves the DOS times.
  ASSERT_GE(FindItem(zip.get(), L"cut_ut.txt", &entry), 0);
  EXPECT_EQ(AsLocalTime(entry.mtime).wYear, 2020);
}

TEST(ZipReader, CrcMismatchIsReportedAndLeavesNoFile) {
  test::ScratchDir scratch;
  ScopedZipHandle zip = OpenFixture(L"crc_mismatch.zip");
  ASSERT_NE(zip, nullptr);
  ASSERT_EQ(ZipSetBaseDir(zip.get(), scratch.Path().c_str()), kZipOk);
  ZipEntry entry = {};
  const int good = FindItem(zip.get(), L"good.txt", &entry);
  ASSERT_GE(good, 0);
  // Unpacking the good item first shows that a damaged neighbour doesn't spoil the rest of the
  // archive.
  EXPECT_EQ(zip->reader->ExtractItem(good, entry.name, 0, kZipSourceFile), kZipOk);
  EXPECT_TRUE(test::FileExists(scratch.Path() + L"good.txt"));

  const int bad = FindItem(zip.get(), L"bad.txt", &entry);
  ASSERT_GE(bad, 0);
  // A checksum can be compared only after the last byte, when the output may already have been
  // written, so the failed file must be gone when the call returns.
  EXPECT_EQ(zip->reader->ExtractItem(bad, entry.name, 0, kZipSourceFile), kZipCorrupt);
  EXPECT_FALSE(test::FileExists(scratch.Path() + L"bad.txt"));
  std::string text;
  // Reading into memory reports the same error. The block is as large as the whole item, so one
  // call reaches the end, where the mismatch shows.
  EXPECT_EQ(ReadItem(zip->reader.get(), bad, entry.uncSize, &text), kZipCorrupt);
}
