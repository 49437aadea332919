/*
 * Sets up the process-wide state the controls tests paint with and supplies their helpers for
 * pixels, events and cached pictures. An environment registered during static initialisation
 * installs the manual clock, render factory, colours and font before the first test, and takes the
 * clock, factory and memory fonts away after the last. The event helpers build on each other: a
 * key press becomes a delivery, which builds the event and hands it to the control's dispatch,
 * where an event log can record it.
 */
#include "tests/ui/controls/controls_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ui/core/global_resources.h"
#include "ui/core/render_factory.h"

namespace ui::test {

const wchar_t kRedName[] = L"controls_test_red";
const wchar_t kGreenName[] = L"controls_test_green";
const wchar_t kBlueName[] = L"controls_test_blue";
const wchar_t kTestFont[] = L"controls_test_20";
const wchar_t kBlockGlyph[] = L"\u2588";

namespace {

const wchar_t kFamily[] = L"Vazedu Test Sans";

class ControlsTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    AnimationClock::Set(&TestClock());
    // GDI+ itself is started (and at the end stopped) by the render tests'
    // support; starting it twice is harmless, and the font needs it now.
    ASSERT_TRUE(GlobalResources::StartupGdiplus());
    GlobalResources::SetRenderFactory(std::make_unique<RenderFactory_GdiPlus>());
    GlobalResources::AddColor(kRedName, kRed);
    GlobalResources::AddColor(kGreenName, kGreen);
    GlobalResources::AddColor(kBlueName, kBlue);
    // Static, so the bytes the font is registered from stay in place after SetUp returns.
    static const std::string font = test::FixtureBytes(L"CONTROLS_TEST_SANS");
    ASSERT_FALSE(font.empty());
    // The font data has to be registered before the next line asks for a font of its family.
    ASSERT_EQ(GlobalResources::AddFontFromMemory(font.data(), font.size()), kMemoryFontOk);
    GlobalResources::AddFont(kTestFont, kFamily, 20, false, false, false, true);
    g_privateFontMode = 1;
  }
  void TearDown() override {
    g_privateFontMode = 0;
    GlobalResources::RemoveAllMemoryFonts();
    GlobalResources::SetRenderFactory(nullptr);
    AnimationClock::Set(nullptr);
  }
};

::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ControlsTestEnvironment());

}  // namespace

// Created on first use, so SetUp can take its address whatever the order of static initialisation.
// All tests share it, and its time carries over unless a test resets it.
ManualClock& TestClock() {
  static ManualClock clock;
  return clock;
}

// Compares each channel with the pixel's own alpha, so half-transparent glyph edges can count too.
// For red, a pixel of alpha 200 with red 150 and green 30 matches: 300 is not below 200, 120 not
// above it. With red 90 it fails, as 180 is below 200. The right and bottom edges of rect are left
// out.
int CountColoured(IRenderContext* render, const RECT& rect, uint32_t color) {
  int count = 0;
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) {
      const uint32_t pixel = PixelAt(render, x, y);
      // Very faint pixels are skipped, as their channels are too small to tell a colour.
      if (AlphaOf(pixel) < 64) continue;
      const uint32_t channels[3] = {RedOf(pixel), GreenOf(pixel), BlueOf(pixel)};
      const uint32_t wanted[3] = {RedOf(color), GreenOf(color), BlueOf(color)};
      bool match = true;
      for (int c = 0; c < 3; ++c) {
        // The wanted channels carry most of the pixel, the others little.
        if (wanted[c] != 0 && channels[c] * 2 < AlphaOf(pixel)) match = false;
        if (wanted[c] == 0 && channels[c] * 4 > AlphaOf(pixel)) match = false;
      }
      if (match) ++count;
    }
  }
  return count;
}

RECT PaintedBounds(IRenderContext* render) {
  // Starts inside out, so the first painted pixel sets all four edges. If none is painted, left
  // stays at the width and right at 0, which is an empty rectangle.
  RECT bounds = {render->GetWidth(), render->GetHeight(), 0, 0};
  for (int y = 0; y < render->GetHeight(); ++y) {
    for (int x = 0; x < render->GetWidth(); ++x) {
      if (AlphaOf(PixelAt(render, x, y)) == 0) continue;
      bounds.left = std::min<LONG>(bounds.left, x);
      bounds.top = std::min<LONG>(bounds.top, y);
      // One past the pixel, as RECT excludes its right and bottom edges: a single pixel at 5,7
      // gives 5,7,6,8.
      bounds.right = std::max<LONG>(bounds.right, x + 1);
      bounds.bottom = std::max<LONG>(bounds.bottom, y + 1);
    }
  }
  return bounds;
}

EventArgs MakeEvent(EventType type, Control* sender, WPARAM wParam, POINT point) {
  EventArgs args;
  args.mType = type;
  args.mSender = sender;
  // The system's tick count, not the manual clock, so moving the test clock does not change it.
  args.mTimestamp = ::GetTickCount();
  args.mMousePoint = point;
  args.mWParam = wParam;
  // The same value serves as key character, cut to 16 bits; for events other than keys it is
  // merely a copy.
  args.mKeyChar = static_cast<wchar_t>(wParam);
  return args;
}

bool Deliver(Control* control, EventType type, WPARAM wParam, POINT point) {
  EventArgs args = MakeEvent(type, control, wParam, point);
  return control->HandleMessageTemplate(args);
}

bool PressKey(Control* control, wchar_t key) {
  return Deliver(control, kEventKeyDown, key);
}

CachedImage::CachedImage(const std::wstring& path, int width, int height, uint32_t argb)
    : mPath(path) {
  auto bitmap = MakeBitmap(width, height, argb);
  // The image is made under the path that image strings name. If loading gives null, nothing is
  // cached and IsValid reports false.
  mImage = std::shared_ptr<ImageInfo>(ImageInfo::LoadImageFromBitmap(bitmap->bitmap, path).release());
  if (mImage) GlobalResources::CacheImage(mImage);
}

CachedImage::~CachedImage() {
  // Removed under the image's own path, and only if it was loaded; painting that relies on the
  // picture has to happen before this.
  if (mImage) GlobalResources::UncacheImage(mImage->mPath);
}

int Shown(Control* control) {
  const std::wstring id = control->GetDataID();
  // An id of "12" gives 12; one that does not start with a number makes stoi throw.
  return id.empty() ? -1 : std::stoi(id);
}

void EventLog::Watch(Control* control, EventType type) {
  // The handler keeps a pointer to this log, so the log must stay where it is for as long as the
  // control can still send events.
  control->AddEventHandler(type, [this](EventArgs* args) {
    entries.push_back(Entry{args->mType, args->mSender, args->mWParam, args->mLParam});
    return true;
  });
}

int EventLog::Count(EventType type, const Control* sender) const {
  return static_cast<int>(std::count_if(entries.begin(), entries.end(), [&](const Entry& entry) {
    // A null sender counts events of the type from every control watched.
    return entry.type == type && (!sender || entry.sender == sender);
  }));
}

}  // namespace ui::test
