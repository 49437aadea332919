// Tile pictures by file category, with the shell's thumbnail replaced by
// bitmaps of chosen sizes (the platform's own gives 1 x 1 pictures here).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/dialogs/file_type_table.h"
#include "ui/core/global_resources.h"
#include "ui/core/image.h"

namespace {

// The match is case-sensitive and looks at the last dot only: d.pdf is pdf but D.PDF is unknown,
// and a.tar.gz is judged by gz. A name that is all extension, like .pdf, still counts.
TEST(FileTypeTable, CategoryByExactExtension) {
  const struct {
    const wchar_t* name;
    const wchar_t* category;
  } cases[] = {
      {L"a.xlsx", L"excel"}, {L"b.csv", L"excel"},   {L"p.jpg", L"image"},    {L"s.svg", L"image"},
      {L"m.flac", L"music"}, {L"d.pdf", L"pdf"},     {L"D.PDF", L"unknown"},  {L"i.png", L"png"},
      {L"s.pptm", L"ppt"},   {L"a.txt", L"txt"},     {L"x.log", L"txt"},      {L"v.webm", L"video"},
      {L"w.doc", L"word"},   {L"z.7z", L"zip"},      {L"a.tar.gz", L"unknown"}, {L"name.", L"unknown"},
      {L"name", L"unknown"}, {L".pdf", L"pdf"},      {L"", L"unknown"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetFileCategory(c.name), c.category) << c.name;
}

// The bitmap is made from the screen's context because one made from a fresh memory context would
// be monochrome. Whoever receives the handle owns it.
HBITMAP MakeBitmap(int width, int height) {
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(nullptr, screen);
  return bitmap;
}

class FileBkImageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ui::GlobalResources::StartupGdiplus(); }
  static void TearDownTestSuite() {
    // Cleared before GDI+ shuts down, since pictures must not be released after it has gone.
    FileThumbnails().clear();
    ui::GlobalResources::ShutdownGdiplus();
  }
  // Keeps the sizes chosen by one test from reaching the next.
  void TearDown() override { SetShellThumbnailSource(nullptr); }
  void ThumbnailOf(int width, int height) {
    // The sizes are captured by value because the source is called after ThumbnailOf has returned.
    // A width of 0 plays a shell that has no thumbnail.
    SetShellThumbnailSource([width, height](const std::wstring& path) {
      lastAsked = path;
      return width > 0 ? MakeBitmap(width, height) : nullptr;
    });
  }
  static std::wstring lastAsked;
};
std::wstring FileBkImageTest::lastAsked;

TEST_F(FileBkImageTest, FixedIconsPerCategory) {
  const struct {
    const wchar_t* name;
    const wchar_t* image;
  } cases[] = {
      {L"a.xls", L"file='xls.png' dest='0,0,80,80'"},   {L"a.mp3", L"file='music.png' dest='0,0,80,80'"},
      {L"a.pdf", L"file='pdf.png' dest='0,0,80,80'"},   {L"a.ppt", L"file='ppt.png' dest='0,0,80,80'"},
      {L"a.txt", L"file='txt.png' dest='0,0,80,80'"},   {L"a.docx", L"file='doc.png' dest='0,0,80,80'"},
      {L"a.rar", L"file='zip.png' dest='0,0,80,80'"},   {L"a.PDF", L"file='do.png' dest='0,0,80,80'"},
      {L"noext", L"file='do.png' dest='0,0,80,80'"},
  };
  for (const auto& c : cases) {
    // The two paths differ in folder, yet neither may show up in the result: these categories
    // depend on the extension alone.
    EXPECT_EQ(GetFileBkImage(std::wstring(L"C:\\stage\\") + c.name, std::wstring(L"D:\\") + c.name), c.image)
        << c.name;
  }
}

TEST_F(FileBkImageTest, LargeThumbnailIsCachedUnderTheStagedPath) {
  for (const wchar_t* name : {L"big.png", L"photo.jpg", L"clip.mp4"}) {
    SCOPED_TRACE(name);
    // 82 x 82 is enough for a PNG to use its thumbnail, while the 60 x 40 of the next test is not.
    ThumbnailOf(82, 82);
    const std::wstring staged = std::wstring(L"C:\\stage\\") + name;
    EXPECT_EQ(GetFileBkImage(staged, L"D:\\orig"), L"file='" + staged + L"'");
    EXPECT_EQ(lastAsked, staged);
    ASSERT_TRUE(ui::GlobalResources::GetCachedImage(staged));
    ASSERT_EQ(FileThumbnails().count(staged), 1u);
    EXPECT_EQ(FileThumbnails()[staged], ui::GlobalResources::GetCachedImage(staged));
  }
}

TEST_F(FileBkImageTest, SmallPngIsDrawnFromTheChosenFile) {
  // One size serves both checks, so the different answers come from the category: the PNG names
  // the second path, the GIF the staged one.
  ThumbnailOf(60, 40);
  EXPECT_EQ(GetFileBkImage(L"C:\\stage\\icon.png", L"D:\\pics\\icon.png"), L"file='D:\\pics\\icon.png'");
  // Images and videos take the thumbnail whatever its size.
  EXPECT_EQ(GetFileBkImage(L"C:\\stage\\tiny.gif", L"D:\\tiny.gif"), L"file='C:\\stage\\tiny.gif'");
}

TEST_F(FileBkImageTest, NoThumbnailGivesTheUnknownIcon) {
  ThumbnailOf(0, 0);
  // One name for each category that asks for a thumbnail: png, image and video.
  for (const wchar_t* name : {L"a.png", L"a.jpg", L"a.mkv"}) {
    EXPECT_EQ(GetFileBkImage(std::wstring(L"C:\\s\\") + name, L"D:\\x"), L"file='do.png' dest='0,0,80,80'");
  }
}

// A name with an apostrophe never ends up inside an image string, where it
// would end the value early and could name another file.
TEST_F(FileBkImageTest, ApostropheNeverEntersAnImageString) {
  ThumbnailOf(200, 100);
  const std::wstring image = GetFileBkImage(L"C:\\stage\\O'Brien.jpg", L"D:\\O'Brien.jpg");
  EXPECT_EQ(image.find(L"Brien"), std::wstring::npos) << image;
  ASSERT_EQ(image.rfind(L"file='", 0), 0u);
  // Strips the six characters of file=' and the closing quote: for file='ab', nine characters
  // long, substr(6, 2) gives ab.
  const std::wstring name = image.substr(6, image.size() - 7);
  EXPECT_TRUE(ui::GlobalResources::GetCachedImage(name));

  // A small PNG would be drawn from the chosen file, but that path holds the apostrophe too, so
  // the unknown icon is the only answer left.
  ThumbnailOf(20, 20);
  EXPECT_EQ(GetFileBkImage(L"C:\\stage\\it's.png", L"D:\\it's.png"), L"file='do.png' dest='0,0,80,80'");
}

}  // namespace
