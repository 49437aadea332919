#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/ui/core/render/render_test_support.h"
#include "ui/core/dpi_scaler.h"
#include "ui/core/global_resources.h"
#include "ui/core/image.h"
#include "ui/core/lang_string_table.h"
#include "ui/core/render_factory.h"
#include "ui/core/zip_reader.h"

namespace ui {
namespace {

const wchar_t kMicrosoftYaHei[] = L"\u5FAE\u8F6F\u96C5\u9ED1";

// Restores what Startup changes for the tests that follow in this process.
class GlobalResourcesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    DpiScaler::Instance()->SetAdaptDpi(false);
    DpiScaler::Instance()->SetScale(100);
    if (g_resourceZip) {
      ZipClose(g_resourceZip);
      g_resourceZip = nullptr;
    }
  }

  // The fixture's fonts, colours and classes, wherever they were read from.
  static void ExpectFixtureTables() {
    EXPECT_EQ(GlobalResources::GetColorByName(L"black"), 0xFF000000u);
    EXPECT_EQ(GlobalResources::GetColorByName(L"transbkblack"), 0x80000000u);
    EXPECT_EQ(GlobalResources::GetColorByName(L"color_btn_bk_blue_nor"), 0xFF199ED8u);
    EXPECT_EQ(GlobalResources::GetColorByName(L"twice"), 0xFF000002u) << "the later one wins";
    EXPECT_EQ(GlobalResources::GetColorByName(L"empty"), 0u) << "an empty value is no colour";
    EXPECT_EQ(GlobalResources::GetDefaultTextColor(), L"black");
    EXPECT_EQ(GlobalResources::GetDefaultDisabledColor(), L"gray");

    EXPECT_EQ(GlobalResources::GetClassAttributes(L"btn_wnd_share"),
              L"width=\"180\" height=\"56\"");
    EXPECT_EQ(GlobalResources::GetClassAttributes(L"caption"),
              L"height=\"34\"padding=\"10,0,5,0\"");
    EXPECT_EQ(GlobalResources::GetClassAttributes(L"progress_blue"),
              L"value=\"0\" max=\"100\"");
    EXPECT_EQ(GlobalResources::GetClassAttributes(L"ready"),
              L"height=\"34\"padding=\"10,0,5,0\"");
    EXPECT_EQ(GlobalResources::GetClassAttributes(L"ignored"), L"");

    FontInfo* font = GlobalResources::GetFontInfo(L"sans_12");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->size, 12) << "the first definition of an id stays";
    EXPECT_EQ(font->faceName, L"Vazedu Test Sans");
    EXPECT_EQ(GlobalResources::GetFontInfo(L""), font) << "default=\"true\"";
    EXPECT_EQ(GlobalResources::GetDefaultFontId(), L"sans_12");

    FontInfo* bold = GlobalResources::GetFontInfo(L"sans_bold_16");
    ASSERT_NE(bold, nullptr);
    LOGFONTW lf = {};
    ASSERT_TRUE(::GetObjectW(bold->hFont, sizeof(lf), &lf));
    EXPECT_EQ(lf.lfWeight, 1100) << "700 added to the stock font's 400";
    EXPECT_EQ(lf.lfHeight, -16);
    EXPECT_TRUE(bold->bold);

    FontInfo* system = GlobalResources::GetFontInfo(L"system_12");
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->faceName, kMicrosoftYaHei) << "\"system\" on Vista or later";

    EXPECT_EQ(GlobalResources::GetFontInfo(L"nameless"), nullptr) << "no name, no font";
    // A font without an id gets the table's size as its id (3 in a fresh
    // process; more when other tests added fonts first).
    FontInfo* numbered = nullptr;
    for (int id = 3; id < 100 && !numbered; ++id) {
      FontInfo* font = GlobalResources::GetFontInfo(std::to_wstring(id));
      if (font && font->italic && font->underline && font->size == 9) numbered = font;
    }
    ASSERT_NE(numbered, nullptr);
    EXPECT_EQ(GlobalResources::GetFontInfo(L"missing"), nullptr);
  }
};

TEST_F(GlobalResourcesTest, StartupFromDiskReadsGlobalXmlAndTheLanguageFile) {
  test::TempFolder folder;
  folder.WriteFile(L"themes\\default\\global.xml", test::FixtureBytes(L"GLOBAL_XML"));
  folder.WriteFile(L"lang\\en_US\\gdstrings.ini", ";test\nSTRID_OK = Fine\n");
  GlobalResources::Startup(folder.path(), nullptr, L"themes\\default", L"lang\\en_US");

  EXPECT_EQ(GlobalResources::GetResourcePath(), folder.path() + L"themes\\default\\");
  ASSERT_NE(GlobalResources::GetRenderFactory(), nullptr);
  EXPECT_NE(GlobalResources::GetRenderFactory()->CreateRenderContext(), nullptr);
  EXPECT_TRUE(DpiScaler::Instance()->IsAdaptDpi());
  EXPECT_EQ(DpiScaler::Instance()->GetScale(), 100) << "the test screen is wider than 960";
  ExpectFixtureTables();
  EXPECT_EQ(LangStringTable::Instance().GetString(L"STRID_OK"), L"Fine");
}

TEST_F(GlobalResourcesTest, StartupFromTheSkinArchive) {
  static const std::string zip = test::FixtureBytes(L"SKIN_ZIP");
  ASSERT_FALSE(zip.empty());
  g_resourceZip = ZipOpen(zip.data(), static_cast<uint32_t>(zip.size()), kZipSourceMemory, "");
  ASSERT_NE(g_resourceZip, nullptr);
  GlobalResources::Startup(L"resources_softV1\\", nullptr, L"themes\\default", L"lang\\en_US");
  ExpectFixtureTables();
  EXPECT_EQ(LangStringTable::Instance().GetString(L"STRID_OK"), L"OK");

  // One picture, however its path is written.
  std::shared_ptr<ImageInfo> folded = GlobalResources::GetImage(
      L"resources_softV1\\themes\\default\\public\\basic\\..\\bk\\opaque.png");
  ASSERT_NE(folded, nullptr);
  EXPECT_EQ(folded->mWidth, 8);
  std::shared_ptr<ImageInfo> plain =
      GlobalResources::GetImage(L"resources_softV1/themes/default/public/bk/opaque.png");
  EXPECT_EQ(plain, folded);
  std::shared_ptr<ImageInfo> gif =
      GlobalResources::GetImage(L"resources_softV1/themes/default/public/bk/frames.gif");
  ASSERT_NE(gif, nullptr);
  EXPECT_EQ(gif->GetFrameCount(), 3);
  EXPECT_EQ(GlobalResources::GetImage(L"resources_softV1/themes/default/public/none.png"),
            nullptr);

  EXPECT_EQ(GlobalResources::NormalizeZipPath(L"a\\b\\..\\c.png"), L"a/c.png");
  HGLOBAL block = GlobalResources::ReadZipData(L"resources_softV1\\lang\\en_US\\gdstrings.ini");
  ASSERT_NE(block, nullptr);
  EXPECT_GT(::GlobalSize(block), 10u);
  ::GlobalFree(block);
}

TEST_F(GlobalResourcesTest, FontsFollowTheDpiScale) {
  DpiScaler::Instance()->SetAdaptDpi(true);
  DpiScaler::Instance()->SetScale(80);
  ASSERT_NE(GlobalResources::AddFont(L"scaled_12", L"DejaVu Sans", 12, false, false, false, false),
            nullptr);
  FontInfo* font = GlobalResources::GetFontInfo(L"scaled_12");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->size, 10);
  LOGFONTW lf = {};
  ::GetObjectW(font->hFont, sizeof(lf), &lf);
  EXPECT_EQ(lf.lfHeight, -10);

  // A face longer than LOGFONT holds is cut, not overrun.
  const std::wstring longFace(60, L'F');
  ASSERT_NE(GlobalResources::AddFont(L"long_face", longFace, 12, false, false, false, false),
            nullptr);
  EXPECT_EQ(GlobalResources::GetFontInfo(L"long_face")->faceName, std::wstring(31, L'F'));

  // The same id again keeps the first font and hands back its handle.
  HFONT first = GlobalResources::GetFontInfo(L"scaled_12")->hFont;
  EXPECT_EQ(GlobalResources::AddFont(L"scaled_12", L"DejaVu Sans", 30, false, false, false, false),
            first);
}

TEST_F(GlobalResourcesTest, ResourcePathAndWindowsVersion) {
  const struct {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {{L"", L""},
               {L"a", L"a\\"},
               {L"a\\", L"a\\"},
               {L"a/", L"a/"},
               {L"res\\themes\\default", L"res\\themes\\default\\"}};
  for (const auto& c : cases) {
    GlobalResources::SetResourcePath(c.in);
    EXPECT_EQ(GlobalResources::GetResourcePath(), c.out);
  }

  EXPECT_TRUE(GlobalResources::IsWindows6OrLater(0));
}

class ImageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mFolder.WriteFile(L"pic.png", test::FixtureBytes(L"OPAQUE_PNG"));
    mPath = mFolder.path() + L"pic.png";
  }
  test::TempFolder mFolder;
  std::wstring mPath;
};

TEST_F(ImageCacheTest, SharedWhileUsedAndDecodedAgainAfterwards) {
  std::shared_ptr<ImageInfo> first = GlobalResources::GetImage(mPath);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->mCached);
  std::shared_ptr<ImageInfo> second = GlobalResources::GetImage(mPath);
  EXPECT_EQ(first, second);
  EXPECT_EQ(GlobalResources::GetCachedImage(mPath), first);
  // "/" and "\\" forms are one key.
  std::wstring slashed = mPath;
  for (wchar_t& c : slashed) {
    if (c == L'\\') c = L'/';
  }
  EXPECT_EQ(GlobalResources::GetImage(slashed), first);

  first.reset();
  second.reset();
  EXPECT_EQ(GlobalResources::GetCachedImage(mPath), nullptr) << "the entry went with the picture";
  std::shared_ptr<ImageInfo> again = GlobalResources::GetImage(mPath);
  ASSERT_NE(again, nullptr);
}

TEST_F(ImageCacheTest, AnExpiredEntryDoesNotBlockDecoding) {
  // A picture entered with an ordinary deleter leaves its entry behind when it dies.
  auto stale = std::make_shared<ImageInfo>();
  stale->mPath = mPath;
  GlobalResources::CacheImage(stale);
  stale.reset();
  EXPECT_EQ(GlobalResources::GetCachedImage(mPath), nullptr);
  std::shared_ptr<ImageInfo> decoded = GlobalResources::GetImage(mPath);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->mWidth, 8);
}

TEST_F(ImageCacheTest, ADyingPictureLeavesANewerEntryAlone) {
  std::shared_ptr<ImageInfo> decoded = GlobalResources::GetImage(mPath);
  ASSERT_NE(decoded, nullptr);
  auto replacement = std::make_shared<ImageInfo>();
  replacement->mPath = decoded->mPath;
  GlobalResources::CacheImage(replacement);
  decoded.reset();  // its deleter runs now
  EXPECT_EQ(GlobalResources::GetCachedImage(replacement->mPath), replacement);
  GlobalResources::UncacheImage(replacement->mPath);
  EXPECT_EQ(GlobalResources::GetCachedImage(replacement->mPath), nullptr);
}

TEST_F(ImageCacheTest, SharedWithAWorkerThread) {
  // The thumbnail worker replaces its pictures while the UI thread loads,
  // draws and drops its own; every cache access is locked.
  std::atomic<bool> workerOk{true};
  std::thread worker([&workerOk] {
    for (int i = 0; i < 3000; ++i) {
      auto thumbnail = std::make_shared<ImageInfo>();
      thumbnail->mPath = L"D:\\" + std::to_wstring(i % 7);
      GlobalResources::UncacheImage(thumbnail->mPath);
      GlobalResources::CacheImage(thumbnail);
      if (GlobalResources::GetCachedImage(thumbnail->mPath) != thumbnail) workerOk = false;
    }
  });
  int loaded = 0;
  for (int i = 0; i < 150; ++i) {
    std::shared_ptr<ImageInfo> image = GlobalResources::GetImage(mPath);
    if (image && image->mWidth == 8) ++loaded;
  }
  worker.join();
  EXPECT_TRUE(workerOk);
  EXPECT_EQ(loaded, 150);
  EXPECT_EQ(GlobalResources::GetCachedImage(mPath), nullptr);
}

}  // namespace
}  // namespace ui
