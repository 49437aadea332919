// Translucent pixels of layered windows on desktops that cannot blend them.
// Windows blends a layered window's translucent pixels with what lies
// beneath; Wine on an X server without a compositor draws them opaque in
// their premultiplied colour (a translucent black shadow becomes solid
// black) and cuts out only the fully transparent ones. A form's shadow is
// therefore flattened there into the edge it would show over a white
// window, the usual background of the program's own windows.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace ui {

// False under Wine; true on Windows.
bool DesktopBlendsTranslucentPixels();

// In a 32-bit premultiplied picture of |count| pixels, every translucent
// pixel becomes the colour it would have over white, opaque, when its alpha
// is at least |minAlpha|, and fully transparent when it is less. Opaque and
// transparent pixels stay.
void FlattenTranslucent(uint32_t* pixels, size_t count, int minAlpha);

}  // namespace ui
