// Flattening translucent pixels for a desktop that draws them opaque.
#include "ui/core/translucency.h"

#include <gtest/gtest.h>

#include <vector>

namespace ui {
namespace {

struct FlattenCase {
  const char* what;
  // Pixels are 0xAARRGGBB with the colours premultiplied by alpha.
  uint32_t in;
  uint32_t out;
};

TEST(FlattenTranslucent, KeepsTheEdgeOverWhiteAndCutsTheFaintShadow) {
  const FlattenCase cases[] = {
      {"opaque stays", 0xFF123456u, 0xFF123456u},
      {"transparent stays", 0x00000000u, 0x00000000u},
      {"black at 43 (the shadow's inner ring): grey over white", 0x2B000000u, 0xFFD4D4D4u},
      {"black at 29: cut out", 0x1D000000u, 0x00000000u},
      {"premultiplied white at 128: white", 0x80808080u, 0xFFFFFFFFu},
      {"premultiplied blue at 200", 0xC80000C8u, 0xFF3737FFu},
  };
  std::vector<uint32_t> pixels;
  for (const FlattenCase& c : cases) pixels.push_back(c.in);
  // The pixels change in place, with 40 as the alpha cut: 29 becomes zero, 43 is kept. A kept
  // pixel gains 255 - alpha in each colour, so 0xC80000C8 gets 55 (0x37) in red and green and 200
  // + 55 = 255 in blue.
  FlattenTranslucent(pixels.data(), pixels.size(), 40);
  for (size_t i = 0; i < pixels.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(pixels[i], cases[i].out);
  }
}

}  // namespace
}  // namespace ui
