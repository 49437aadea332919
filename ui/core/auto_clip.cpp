/*
 * Scope guard that sets a rectangular or rounded clip on a render context and clears it on
 * destruction, doing neither when clipping is off or the context is null.
 */
#include "ui/core/render_context.h"

namespace ui {

AutoClip::AutoClip(IRenderContext* render, const RECT& rect, bool clip)
    : mRenderContext(render), mActive(clip && render) {
  if (mActive) mRenderContext->SetClip(rect);
}

AutoClip::AutoClip(IRenderContext* render, const RECT& rect, int width, int height, bool clip)
    : mRenderContext(render), mActive(clip && render) {
  if (mActive) mRenderContext->SetRoundClip(rect, width, height);
}

AutoClip::~AutoClip() {
  if (mActive) mRenderContext->ClearClip();
}

}  // namespace ui
