/*
 * Checks that skin resources are read out of a zip archive by path, and that paths are normalised
 * first. The fixture opens an archive held in memory and publishes its handle in g_resourceZip,
 * which the read functions use without being passed it. ReadZipData hands back a global memory
 * block that the caller frees, while FindStoredZipData yields a pointer and a size. Failure shows
 * as null or false, with the reason in g_zipLastError for most cases here.
 */
#include "ui/core/resource_zip.h"

#include <gtest/gtest.h>

#include <vector>

#include "test_files.h"
#include "ui/core/zip_reader.h"

namespace {

// Opens the Info-ZIP skin tree from memory as the resource archive.
class ResourceZipTest : public testing::Test {
 protected:
  void SetUp() override {
    mArchive = test::ReadWholeFile(test::FixturePath(L"zip/infozip_tree.zip"));
    ASSERT_FALSE(mArchive.empty());
    // The handle is opened over the bytes of mArchive, which is a member so that they last until
    // TearDown has closed it.
    g_resourceZip = ZipOpen(mArchive.data(), static_cast<uint32_t>(mArchive.size()),
                            kZipSourceMemory, "");
    ASSERT_NE(g_resourceZip, nullptr);
  }
  void TearDown() override {
    ZipClose(g_resourceZip);
    g_resourceZip = nullptr;
  }

  // Takes the length from GlobalSize, not from a terminator, so size checks on the text also check
  // the size of the block. The block stays with the caller, who still has to free it.
  static std::string BlockText(HGLOBAL block) {
    const SIZE_T size = GlobalSize(block);
    const char* bytes = static_cast<const char*>(GlobalLock(block));
    std::string text(bytes, size);
    GlobalUnlock(block);
    return text;
  }

  std::vector<uint8_t> mArchive;
};

}  // namespace

TEST(NormalizeZipPath, FoldsSeparatorsDotsAndParents) {
  const struct {
    const wchar_t* path;
    const wchar_t* name;
  } kCases[] = {
      {L"resources_softV1\\themes\\default\\basic\\..\\public\\x.png",
       L"resources_softV1/themes/default/public/x.png"},
      {L"a\\b\\c.xml", L"a/b/c.xml"},
      {L"a//b///c", L"a/b/c"},
      {L"/lead/slash", L"lead/slash"},
      {L"a/./b/./c", L"a/b/c"},
      {L"./a", L"a"},
      {L"a/../b", L"b"},
      {L"a/b/c/../../d", L"a/d"},
      {L"a/b/../../c", L"c"},
      {L"../x", L""},        // above the root
      {L"a/../../x", L""},
      {L"a/..", L"a/.."},    // no separator after it: not a parent step
      {L"", L""},
  };
  // A parent step drops the name before it: in a/b/c/../../d the first one removes c, the second
  // b, leaving a/d. Climbing above the root gives an empty name, not a shortened path.
  for (const auto& c : kCases) {
    EXPECT_EQ(ui::NormalizeZipPath(c.path), c.name) << c.path;
  }
}

TEST_F(ResourceZipTest, ReadsAnItemIgnoringAsciiCase) {
  HGLOBAL block = ui::ReadZipData(L"resources_softV1\\themes\\default\\BASIC\\basic.xml");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(g_zipLastError, kZipOk);
  const std::string text = BlockText(block);
  GlobalFree(block);
  EXPECT_EQ(text.substr(0, 5), "<?xml");
  EXPECT_EQ(text.size(), 63757u);
  EXPECT_EQ(text.substr(text.size() - 10), "</Window>\n");

  // The parent step is resolved before the lookup, so this finds global.xml one folder above
  // basic.
  block = ui::ReadZipData(L"resources_softV1/themes/default/basic/../global.xml");
  ASSERT_NE(block, nullptr);
  EXPECT_NE(BlockText(block).find("system_12"), std::string::npos);
  GlobalFree(block);
}

TEST_F(ResourceZipTest, StoredItemsAreFoundInPlaceByPath) {
  const void* data = nullptr;
  uint32_t size = 0;
  ASSERT_TRUE(ui::FindStoredZipData(L"resources_softV1\\NOISE.bin", &data, &size));
  const auto* bytes = static_cast<const uint8_t*>(data);
  EXPECT_TRUE(std::vector<uint8_t>(bytes, bytes + size) == test::GeneratedNoise(20000));

  // The test above reads basic.xml from this archive, so the item exists; the error code tells
  // "not available in place" apart from "not found".
  EXPECT_FALSE(
      ui::FindStoredZipData(L"resources_softV1/themes/default/basic/basic.xml", &data, &size));
  EXPECT_EQ(g_zipLastError, kZipNotInPlace);
  EXPECT_FALSE(ui::FindStoredZipData(L"resources_softV1/no_such.bin", &data, &size));
  EXPECT_EQ(g_zipLastError, kZipNotFound);
}

TEST_F(ResourceZipTest, MissingEmptyAndClimbingPathsGiveNull) {
  EXPECT_EQ(ui::ReadZipData(L"resources_softV1\\no_such.xml"), nullptr);
  EXPECT_EQ(g_zipLastError, kZipNotFound);
  EXPECT_EQ(ui::ReadZipData(std::wstring(300, L'n')), nullptr);
  EXPECT_EQ(g_zipLastError, kZipNotFound);

  g_zipLastError = kZipOk;
  EXPECT_EQ(ui::ReadZipData(L"resources_softV1/empty.txt"), nullptr);
  // This path climbs above the root and normalises to an empty name, like the empty path below.
  EXPECT_EQ(ui::ReadZipData(L"../resources_softV1/empty.txt"), nullptr);
  EXPECT_EQ(ui::ReadZipData(L""), nullptr);

  // Reading goes on normally after the failures.
  HGLOBAL block = ui::ReadZipData(L"resources_softV1/lang/en_US/gdstrings.ini");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(BlockText(block), "; strings\nSTRING_TITLE = Vazedu\n");
  GlobalFree(block);
}

TEST_F(ResourceZipTest, NoArchiveOrAWrongHandleGivesNull) {
  // The real handle must be back in the global before the test ends, because TearDown closes
  // whatever is there. The checks in between are EXPECTs, which do not return early and skip the
  // restore.
  ZipHandle* archive = g_resourceZip;
  g_resourceZip = nullptr;
  g_zipLastError = kZipOk;
  EXPECT_EQ(ui::ReadZipData(L"resources_softV1/themes/default/global.xml"), nullptr);
  // Without an archive the read leaves the error code as it was.
  EXPECT_EQ(g_zipLastError, kZipOk);

  ZipHandle wrongKind{5, nullptr};
  g_resourceZip = &wrongKind;
  EXPECT_EQ(ui::ReadZipData(L"resources_softV1/themes/default/global.xml"), nullptr);
  EXPECT_EQ(g_zipLastError, kZipWrongKind);
  g_resourceZip = archive;
}
