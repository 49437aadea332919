// The X window of a layered window under Wine, made before its first picture.
//
// Under Wine's X11 driver the first UpdateLayeredWindow of a window remakes
// its X window (one with per-pixel alpha) on the thread's connection to the
// X server and, at once, makes the drawing context of the window's picture
// on another connection. When the X server happens to read the second
// connection first, it refuses the context for a window it does not know
// yet; Wine ignores that error, and no picture of that size ever reaches the
// screen: the window stays black (its shape, set without the context, is
// there). Wine makes a new picture surface, with a new context, only when
// the window's picture changes size.
#pragma once

#include <windows.h>

namespace ui {

// Under Wine: has the hidden, just created layered window switched to its X
// window now, through an UpdateLayeredWindow without a picture at a size of
// 1x1, and gives the window its size back. The first real picture then has
// another size, so Wine makes its surface anew, long after the X server
// learned the window. Does nothing elsewhere, or for a visible window.
void PrepareLayeredSurface(HWND hwnd);

}  // namespace ui
