// Shared helpers of the controls tests: the process set-up (render
// factory, a manual animation clock, colours and a text font from the test
// font), pixel reads of render contexts and event records.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/ui/core/render/render_test_support.h"
#include "tests/ui/core/tree/fake_host.h"
#include "tests/ui/core/tree/manual_clock.h"
#include "tests/ui/core/tree/tree_test_support.h"
#include "ui/core/control.h"
#include "ui/core/image.h"
#include "ui/core/render_context.h"

namespace ui::test {

// Colours every test may name.
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;
extern const wchar_t kRedName[];
extern const wchar_t kGreenName[];
extern const wchar_t kBlueName[];
// A font of the test font at 20 pixels, and the glyph that is one solid box.
extern const wchar_t kTestFont[];
extern const wchar_t kBlockGlyph[];

// MakeContext, PixelAt, CountPainted and the channel helpers come from the
// render tests' support (render_test_support.h).
// Pixels of rect whose dominant channel is that colour's (red, green, blue).
int CountColoured(IRenderContext* render, const RECT& rect, uint32_t color);
// Bounds of the painted pixels; empty when none.
RECT PaintedBounds(IRenderContext* render);

// An event with the given type, sender and fields, as the window sends it.
EventArgs MakeEvent(EventType type, Control* sender, WPARAM wParam = 0, POINT point = {0, 0});

// Sends an event to a control through its event dispatch.
bool Deliver(Control* control, EventType type, WPARAM wParam = 0, POINT point = {0, 0});

// Key-down of a virtual key to a control.
bool PressKey(Control* control, wchar_t key);

// The data item an item control of a virtual box shows: the tests' providers
// write it as the control's data id (-1 when none).
int Shown(Control* control);

// A picture of one colour (0xAARRGGBB) in the image cache under a path, for
// image strings that name it; taken out of the cache again at the end.
class CachedImage {
 public:
  CachedImage(const std::wstring& path, int width, int height, uint32_t argb);
  ~CachedImage();
  CachedImage(const CachedImage&) = delete;
  CachedImage& operator=(const CachedImage&) = delete;

  bool IsValid() const { return mImage != nullptr; }
  // "file='<path>'".
  std::wstring ImageString() const { return L"file='" + mPath + L"'"; }

 private:
  std::wstring mPath;
  std::shared_ptr<ImageInfo> mImage;
};

// Records the events a control's handlers see.
struct EventLog {
  struct Entry {
    EventType type;
    Control* sender;
    WPARAM wParam;
    LPARAM lParam;
  };
  // Appends every event of the type (kEventAll: every type) that reaches the
  // control's own handler list.
  void Watch(Control* control, EventType type);
  int Count(EventType type, const Control* sender = nullptr) const;
  std::vector<Entry> entries;
};

}  // namespace ui::test
