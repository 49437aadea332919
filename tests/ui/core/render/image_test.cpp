#include <gtest/gtest.h>

#include <memory>

#include "tests/ui/core/render/render_test_support.h"
#include "ui/core/dpi_scaler.h"
#include "ui/core/global_resources.h"
#include "ui/core/image.h"

namespace ui {
namespace {

using test::AlphaOf;
using test::MakeContext;
using test::PixelAt;

bool SameRect(const RECT& a, const RECT& b) { return ::EqualRect(&a, &b) != FALSE; }

class ImageAttributeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DpiScaler::Instance()->SetAdaptDpi(true);
    DpiScaler::Instance()->SetScale(80);
  }
  void TearDown() override {
    DpiScaler::Instance()->SetAdaptDpi(false);
    DpiScaler::Instance()->SetScale(100);
  }

  static ImageAttribute Parse(const std::wstring& text) {
    ImageAttribute attribute;
    attribute.mImageName = text;  // as StateImageMap::SetImage does
    attribute.ModifyAttribute(text);
    return attribute;
  }
};

TEST_F(ImageAttributeTest, PlainNamesAndPairs) {
  ImageAttribute plain = Parse(L"../public/button/btn_global_green_80x30_normal.png");
  EXPECT_EQ(plain.mImageName, L"../public/button/btn_global_green_80x30_normal.png");
  EXPECT_EQ(plain.mFade, 255);
  EXPECT_TRUE(SameRect(plain.mDest, RECT{-1, -1, -1, -1}));
  EXPECT_EQ(plain.mPlayCount, -1);

  ImageAttribute pairs = Parse(
      L"file='../public/hscrollbar/thumb_normal.png' corner='8,0,8,0' fade='300' "
      L"source='1,2,3,4' xtiled='true' ytiled='TRUE' playcount='2'");
  EXPECT_EQ(pairs.mImageName, L"../public/hscrollbar/thumb_normal.png");
  EXPECT_TRUE(SameRect(pairs.mCorners, RECT{8, 0, 8, 0}));
  EXPECT_EQ(pairs.mFade, 44) << "only the low 8 bits of 300";
  EXPECT_TRUE(SameRect(pairs.mSource, RECT{1, 2, 3, 4})) << "never scaled";
  EXPECT_TRUE(pairs.mXTiled);
  EXPECT_FALSE(pairs.mYTiled) << "only exactly \"true\"";
  EXPECT_EQ(pairs.mPlayCount, 2);

  EXPECT_EQ(Parse(L"res='a.png'").mImageName, L"a.png");
}

TEST_F(ImageAttributeTest, SeparatorsBetweenPairs) {
  struct Case {
    const wchar_t* text;
    RECT corners;
  } cases[] = {
      {L"file='t.png'  corner='0,8,0,8'", {0, 8, 0, 8}},   // two blanks: both pairs
      {L"file='t.png'corner='0,8,0,8'", {0, 0, 0, 0}},     // no blank: first pair only
      {L"file='t.png',corner='0,8,0,8'", {0, 0, 0, 0}},    // not a blank
      {L"file='t.png' corner='0,8,0,8", {0, 0, 0, 0}},     // unterminated: dropped
      {L"file='t.png' corner", {0, 0, 0, 0}},
      {L"file = 't.png' corner = '1,2,3,4'", {1, 2, 3, 4}},  // blanks around "="
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.text, c.text + wcslen(c.text)));
    const ImageAttribute attribute = Parse(c.text);
    EXPECT_TRUE(SameRect(attribute.mCorners, c.corners));
    EXPECT_EQ(attribute.mImageName, L"t.png");
  }
}

TEST_F(ImageAttributeTest, DestIsScaledUnlessDestScaleFalseComesFirst) {
  EXPECT_TRUE(SameRect(Parse(L"file='a' dest='10,10,110,60'").mDest, RECT{8, 8, 88, 48}));
  EXPECT_TRUE(SameRect(Parse(L"file='a' destscale='false' dest='10,10,110,60'").mDest,
                       RECT{10, 10, 110, 60}));
  EXPECT_TRUE(SameRect(Parse(L"file='a' dest='10,10,110,60' destscale='false'").mDest,
                       RECT{8, 8, 88, 48}));
}

TEST_F(ImageAttributeTest, EmptyValuesAndShortNumberLists) {
  ImageAttribute attribute = Parse(L"file='keep.png'");
  attribute.ModifyAttribute(L"file='' fade='10'");
  EXPECT_EQ(attribute.mImageName, L"keep.png") << "an empty value is ignored";
  EXPECT_EQ(attribute.mFade, 10);

  // Fewer than four numbers: the scan stops at the end of the value.
  attribute.ModifyAttribute(L"corner='4,5'");
  EXPECT_TRUE(SameRect(attribute.mCorners, RECT{4, 5, 0, 0}));
  attribute.ModifyAttribute(L"source='7'");
  EXPECT_TRUE(SameRect(attribute.mSource, RECT{7, 0, 0, 0}));
  attribute.ModifyAttribute(L"source='1;2;3;4'");
  EXPECT_TRUE(SameRect(attribute.mSource, RECT{1, 2, 3, 4})) << "any single separator";

  attribute.Init();
  EXPECT_TRUE(attribute.mImageName.empty());
  EXPECT_EQ(attribute.mFade, 255);
}

TEST(ImageFrames, DelaysFollowTheDisplayRuleAndStayInsideTheProperty) {
  auto info = std::make_shared<ImageInfo>();
  info->mFrames.assign(6, nullptr);       // six frames...
  info->mFrameDelays = {0, 2, 4, 5, 7};   // ...but delays for only five
  Image image;
  image.mImageInfo = info;
  const int expected[] = {100, 100, 50, 50, 70, 0};
  for (int frame = 0; frame < 6; ++frame) {
    image.mCurrentFrame = frame;
    EXPECT_EQ(image.GetCurrentFrameDelay(), expected[frame]) << "frame " << frame;
  }
  image.mCurrentFrame = 6;
  EXPECT_EQ(image.GetCurrentFrameDelay(), 0);
  image.ClearCache();
  EXPECT_EQ(image.GetCurrentFrameDelay(), 0);
  EXPECT_EQ(image.mCurrentFrame, 0);
}

TEST(ImageFrames, PlaybackFollowsThePlayCount) {
  auto info = std::make_shared<ImageInfo>();
  info->mFrames.assign(3, nullptr);
  Image image;
  image.mImageInfo = info;
  image.mPlayCount = 2;
  int steps = 0;
  while (image.CanPlay() && steps < 100) {
    image.AdvanceFrame();
    ++steps;
  }
  EXPECT_EQ(steps, 6) << "two loops of three frames";
  EXPECT_EQ(image.mCurrentFrame, 0);
  EXPECT_EQ(image.mCycledCount, 2);

  image.ClearCache();
  image.mImageInfo = info;
  image.mPlayCount = 0;
  EXPECT_FALSE(image.CanPlay()) << "a play count of 0 never starts";
  image.mPlaying = true;
  EXPECT_TRUE(image.CanPlay());
  image.mPlayCount = -1;
  image.mCycledCount = 1000;
  EXPECT_TRUE(image.CanPlay());
  info->mFrames.assign(1, nullptr);
  EXPECT_FALSE(image.CanPlay()) << "one frame never plays";
}

class ImageLoadTest : public ::testing::Test {
 protected:
  std::shared_ptr<ImageInfo> LoadFixture(const wchar_t* resource, const wchar_t* file) {
    mFolder.WriteFile(file, test::FixtureBytes(resource));
    return GlobalResources::GetImage(mFolder.path() + file);
  }
  test::TempFolder mFolder;
};

TEST_F(ImageLoadTest, AlphaChannelComesFromThePixels) {
  std::shared_ptr<ImageInfo> opaque = LoadFixture(L"OPAQUE_PNG", L"opaque.png");
  ASSERT_NE(opaque, nullptr);
  EXPECT_EQ(opaque->mWidth, 8);
  EXPECT_EQ(opaque->mHeight, 6);
  EXPECT_EQ(opaque->GetFrameCount(), 1);
  EXPECT_FALSE(opaque->mAlphaChannel);

  std::shared_ptr<ImageInfo> translucent = LoadFixture(L"TRANSLUCENT_PNG", L"translucent.png");
  ASSERT_NE(translucent, nullptr);
  EXPECT_TRUE(translucent->mAlphaChannel);
}

TEST_F(ImageLoadTest, AnimatedGifGivesEveryFrameAndItsDelay) {
  std::shared_ptr<ImageInfo> gif = LoadFixture(L"FRAMES_GIF", L"frames.gif");
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(gif->GetFrameCount(), 3);
  Image image;
  image.mImageInfo = gif;
  const int expected[] = {100, 50, 70};
  for (int frame = 0; frame < 3; ++frame) {
    image.mCurrentFrame = frame;
    EXPECT_EQ(image.GetCurrentFrameDelay(), expected[frame]) << "frame " << frame;
  }
  // Each frame is its own picture: red, green, blue.
  const uint32_t colours[] = {0xFF0000u, 0x00FF00u, 0x0000FFu};
  for (int frame = 0; frame < 3; ++frame) {
    auto render = MakeContext(4, 4);
    render->DrawImage(RECT{0, 0, 4, 4}, gif->GetHBitmap(frame), gif->mAlphaChannel,
                      RECT{0, 0, 4, 4}, RECT{0, 0, 4, 4}, RECT{0, 0, 0, 0});
    EXPECT_EQ(PixelAt(render.get(), 1, 1) & 0xFFFFFF, colours[frame]) << "frame " << frame;
  }
}

TEST_F(ImageLoadTest, DamagedOrMissingFilesGiveNothing) {
  mFolder.WriteFile(L"broken.png", test::FixtureBytes(L"OPAQUE_PNG").substr(0, 30));
  EXPECT_EQ(GlobalResources::GetImage(mFolder.path() + L"broken.png"), nullptr);
  EXPECT_EQ(GlobalResources::GetImage(mFolder.path() + L"absent.png"), nullptr);
  EXPECT_EQ(GlobalResources::GetCachedImage(mFolder.path() + L"absent.png"), nullptr);
  EXPECT_EQ(ImageInfo::LoadImageFromGdiplusBitmap(nullptr, L"x"), nullptr);
}

TEST(ImageFromBitmap, PremultipliedPixelsAreKept) {
  auto bitmap = test::MakeBitmap(4, 3, 0xFF00FF00u);
  bitmap->pixels[0] = 0x80800000u;  // half-transparent red, premultiplied
  std::unique_ptr<ImageInfo> info = ImageInfo::LoadImageFromBitmap(bitmap->bitmap, L"D:\\thumb");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->mWidth, 4);
  EXPECT_EQ(info->mHeight, 3);
  EXPECT_EQ(info->mPath, L"D:\\thumb");
  EXPECT_TRUE(info->mAlphaChannel);
  auto render = MakeContext(4, 3);
  render->DrawImage(RECT{0, 0, 4, 3}, info->GetHBitmap(0), true, RECT{0, 0, 4, 3},
                    RECT{0, 0, 4, 3}, RECT{0, 0, 0, 0});
  EXPECT_EQ(PixelAt(render.get(), 2, 2), 0xFF00FF00u);
  EXPECT_NEAR(AlphaOf(PixelAt(render.get(), 0, 0)), 0x80, 1);
  EXPECT_NEAR(test::RedOf(PixelAt(render.get(), 0, 0)), 0x80, 1);
}

TEST(ImageFromBitmap, OtherDepthsAreConvertedWithTheirStride) {
  // 3 x 2 pixels of 24 bits: rows of 9 bytes padded to 12.
  BITMAPINFO header = {};
  header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  header.bmiHeader.biWidth = 3;
  header.bmiHeader.biHeight = -2;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 24;
  header.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &header, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  uint8_t* bytes = static_cast<uint8_t*>(bits);
  const uint8_t rows[2][12] = {{0, 0, 255, 0, 255, 0, 255, 0, 0, 0xEE, 0xEE, 0xEE},
                               {255, 255, 255, 0, 0, 0, 0, 0, 255, 0xEE, 0xEE, 0xEE}};
  memcpy(bytes, rows, sizeof(rows));
  std::unique_ptr<ImageInfo> info = ImageInfo::LoadImageFromBitmap(bitmap, L"");
  ::DeleteObject(bitmap);
  ASSERT_NE(info, nullptr);
  EXPECT_FALSE(info->mAlphaChannel) << "converted pixels are opaque";

  auto render = MakeContext(3, 2);
  render->DrawImage(RECT{0, 0, 3, 2}, info->GetHBitmap(0), false, RECT{0, 0, 3, 2},
                    RECT{0, 0, 3, 2}, RECT{0, 0, 0, 0});
  EXPECT_EQ(PixelAt(render.get(), 0, 0), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(render.get(), 1, 0), 0xFF00FF00u);
  EXPECT_EQ(PixelAt(render.get(), 2, 0), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(render.get(), 0, 1), 0xFFFFFFFFu);
  EXPECT_EQ(PixelAt(render.get(), 1, 1), 0xFF000000u);
  EXPECT_EQ(PixelAt(render.get(), 2, 1), 0xFFFF0000u) << "the padding is not a pixel";

  // A monochrome device bitmap converts too.
  const WORD pattern[2] = {0xFFFF, 0x0000};
  HBITMAP mono = ::CreateBitmap(3, 2, 1, 1, pattern);
  std::unique_ptr<ImageInfo> monoInfo = ImageInfo::LoadImageFromBitmap(mono, L"");
  ::DeleteObject(mono);
  ASSERT_NE(monoInfo, nullptr);
  EXPECT_EQ(monoInfo->mWidth, 3);

  EXPECT_EQ(ImageInfo::LoadImageFromBitmap(nullptr, L""), nullptr);
}

}  // namespace
}  // namespace ui
