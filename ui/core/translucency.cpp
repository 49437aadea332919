/*
 * Turns translucent premultiplied pixels fully opaque or fully transparent, and tells whether the
 * desktop can blend them itself.
 */
#include "ui/core/translucency.h"

#include <algorithm>

#include "base/system_info.h"

namespace ui {
namespace {

uint32_t Flattened(uint32_t pixel, int minAlpha) {
  const uint32_t alpha = pixel >> 24;
  if (alpha == 0 || alpha == 255) return pixel;
  if (static_cast<int>(alpha) < minAlpha) return 0;
  // Premultiplied colour over white: c + (255 - alpha) per channel.
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    // With alpha 128 a channel of 64 becomes 64 + 127 = 191; the cap stops a channel above its
    // alpha from spilling into the next one.
    const uint32_t c = std::min<uint32_t>(((pixel >> shift) & 0xFF) + (255 - alpha), 255);
    out |= c << shift;
  }
  return out;
}

}  // namespace

bool DesktopBlendsTranslucentPixels() { return !RunsOnWine(); }

void FlattenTranslucent(uint32_t* pixels, size_t count, int minAlpha) {
  if (!pixels) return;
  for (size_t i = 0; i < count; ++i) pixels[i] = Flattened(pixels[i], minAlpha);
}

}  // namespace ui
