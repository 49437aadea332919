// The program's own resources, as the executable carries them: the string
// table (the reverse window's titles must survive the resource compiler in
// every script), the pictures and the reverse toolbar's dialog.
#include <winsock2.h>
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/media/mirror_title.h"
#include "engine/media/mirror_toolbar.h"
#include "ui/controls/circle_progress.h"

namespace {

class GdiplusScope {
 public:
  GdiplusScope() {
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&mToken, &input, nullptr);
  }
  ~GdiplusScope() {
    if (mToken) Gdiplus::GdiplusShutdown(mToken);
  }

 private:
  ULONG_PTR mToken = 0;
};

// A "PNG" resource of the executable decoded by GDI+; null when it is
// missing or does not decode.
std::unique_ptr<Gdiplus::Bitmap> LoadPng(int id) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), L"PNG");
  if (!found) return nullptr;
  const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
  IStream* stream = SHCreateMemStream(bytes, SizeofResource(module, found));
  if (!stream) return nullptr;
  std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromStream(stream));
  stream->Release();
  if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok) return nullptr;
  return bitmap;
}

BYTE AlphaAt(Gdiplus::Bitmap* bitmap, int x, int y) {
  Gdiplus::Color colour;
  bitmap->GetPixel(x, y, &colour);
  return colour.GetA();
}

// Pixels whose colour differs between two pictures of the same size.
int DifferentPixels(Gdiplus::Bitmap* a, Gdiplus::Bitmap* b) {
  int count = 0;
  for (UINT y = 0; y < a->GetHeight(); ++y) {
    for (UINT x = 0; x < a->GetWidth(); ++x) {
      Gdiplus::Color ca;
      Gdiplus::Color cb;
      a->GetPixel(x, y, &ca);
      b->GetPixel(x, y, &cb);
      count += ca.GetValue() != cb.GetValue() ? 1 : 0;
    }
  }
  return count;
}

// Painted pixels (alpha above half) of a picture.
int Opaque(Gdiplus::Bitmap* bitmap) {
  int count = 0;
  for (UINT y = 0; y < bitmap->GetHeight(); ++y) {
    for (UINT x = 0; x < bitmap->GetWidth(); ++x) count += AlphaAt(bitmap, x, y) > 128 ? 1 : 0;
  }
  return count;
}

TEST(ProgramResources, RingIndicatorIsA30By30PictureWithSeeThroughCorners) {
  GdiplusScope gdiplus;
  auto indicator = LoadPng(ui::kIndicatorResourceId);
  ASSERT_NE(nullptr, indicator);
  EXPECT_EQ(30u, indicator->GetWidth());
  EXPECT_EQ(30u, indicator->GetHeight());
  EXPECT_EQ(0, AlphaAt(indicator.get(), 0, 0));
  EXPECT_EQ(0, AlphaAt(indicator.get(), 15, 15)) << "a ring: the middle is open";
  EXPECT_GT(Opaque(indicator.get()), 60);
}

// Each button's picture at rest and under the mouse: 50 x 50, a round
// button (corners see-through, the middle covered), and the two differ.
TEST(ProgramResources, ToolbarPicturesAreRoundButtonsInPairs) {
  GdiplusScope gdiplus;
  for (int id = kIdFirstToolbarImage; id <= kIdLastToolbarImage; id += 2) {
    auto rest = LoadPng(id);
    auto hover = LoadPng(id + 1);
    ASSERT_NE(nullptr, rest) << id;
    ASSERT_NE(nullptr, hover) << id + 1;
    for (Gdiplus::Bitmap* picture : {rest.get(), hover.get()}) {
      EXPECT_EQ(50u, picture->GetWidth()) << id;
      EXPECT_EQ(50u, picture->GetHeight()) << id;
      EXPECT_EQ(0, AlphaAt(picture, 0, 0)) << id;
      EXPECT_EQ(0, AlphaAt(picture, 49, 49)) << id;
      EXPECT_GT(AlphaAt(picture, 25, 5), 150) << id;
    }
    EXPECT_GT(DifferentPixels(rest.get(), hover.get()), 500) << id;
  }
  // Every button shows its own sign.
  for (int id = kIdFirstToolbarImage; id <= kIdLastToolbarImage; id += 2) {
    for (int other = id + 2; other <= kIdLastToolbarImage; other += 2) {
      auto a = LoadPng(id);
      auto b = LoadPng(other);
      EXPECT_GT(DifferentPixels(a.get(), b.get()), 40) << id << " " << other;
    }
  }
}

INT_PTR CALLBACK QuietDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

TEST(ProgramResources, ToolbarDialogHasTheSevenButtons) {
  HWND parent = CreateWindowExW(0, L"STATIC", L"host", WS_POPUP, 0, 0, 600, 800, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(nullptr, parent);
  HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr),
                                   MAKEINTRESOURCEW(kIdMirrorToolbarDialog), parent,
                                   &QuietDialogProc, 0);
  ASSERT_NE(nullptr, dialog);
  // A pop-up the window owns, not a child its renderer paints over, and
  // not layered: it shapes itself to its buttons.
  EXPECT_TRUE(GetWindowLongW(dialog, GWL_STYLE) & WS_POPUP);
  EXPECT_FALSE(GetWindowLongW(dialog, GWL_STYLE) & WS_CHILD);
  EXPECT_EQ(parent, GetWindow(dialog, GW_OWNER));
  EXPECT_TRUE(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
  EXPECT_FALSE(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_LAYERED);
  RECT units = {0, 0, 58, 409};
  MapDialogRect(dialog, &units);
  RECT client;
  GetClientRect(dialog, &client);
  EXPECT_EQ(units.right, client.right);
  EXPECT_EQ(units.bottom, client.bottom);
  const int kButtons[] = {kIdButtonCollapse, kIdButtonHome,        kIdButtonBack,
                          kIdButtonAnnotateOn, kIdButtonClear, kIdButtonAnnotateOff,
                          kIdButtonExpand};
  int children = 0;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    ++children;
  EXPECT_EQ(7, children);
  for (int id : kButtons) {
    HWND button = GetDlgItem(dialog, id);
    ASSERT_NE(nullptr, button) << id;
    wchar_t name[32] = {};
    GetClassNameW(button, name, 32);
    EXPECT_EQ(0, lstrcmpiW(L"Button", name)) << id;
    EXPECT_FALSE(GetWindowLongW(button, GWL_STYLE) & WS_VISIBLE) << id << ": shown by the toolbar code";
  }
  DestroyWindow(dialog);
  DestroyWindow(parent);
}

TEST(ProgramResources, ReverseWindowTitlesAreInTheStringTable) {
  const struct {
    int id;
    const wchar_t* text;
  } kTitles[] = {
      {kStrMirrorTitleChinese, L"\u53CD\u5411\u4F20\u5C4F"},
      {kStrMirrorTitleEnglish, L"TV-Mirror"},
      {kStrMirrorTitleHungarian, L"TV t\u00FCkr\u00F6z\u00E9s"},
      {kStrMirrorTitleJapanese, L"TV\u30DF\u30E9\u30FC"},
      {kStrMirrorTitleKorean, L"\uBC18\uC804 \uD654\uBA74"},
  };
  for (const auto& t : kTitles) {
    wchar_t buffer[64] = {};
    const int n = LoadStringW(GetModuleHandleW(nullptr), static_cast<UINT>(t.id), buffer, 64);
    EXPECT_EQ(std::wstring(t.text), std::wstring(buffer, n > 0 ? static_cast<size_t>(n) : 0)) << t.id;
  }
}

}  // namespace
