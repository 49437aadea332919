// The touch and pointer functions of user32 that a window uses. They are
// missing from older systems, so each is looked up by name once and may be
// null; callers skip what is missing. Tests install a table of their own to
// feed touch and pen input that the system here never produces.
#pragma once

#include <windows.h>

#include "base/pointer_input.h"

namespace ui {

struct TouchInputApi {
  using RegisterTouchWindowFn = BOOL(WINAPI*)(HWND window, ULONG flags);
  using UnregisterTouchWindowFn = BOOL(WINAPI*)(HWND window);
  using GetTouchInputInfoFn = BOOL(WINAPI*)(HTOUCHINPUT input, UINT count, PTOUCHINPUT inputs,
                                            int size);
  using CloseTouchInputHandleFn = BOOL(WINAPI*)(HTOUCHINPUT input);
  using GetPointerTypeFn = BOOL(WINAPI*)(UINT32 pointerId, POINTER_INPUT_TYPE* type);
  using GetPointerTouchInfoFn = BOOL(WINAPI*)(UINT32 pointerId, POINTER_TOUCH_INFO* info);
  using GetPointerPenInfoFn = BOOL(WINAPI*)(UINT32 pointerId, POINTER_PEN_INFO* info);

  RegisterTouchWindowFn registerTouchWindow = nullptr;
  UnregisterTouchWindowFn unregisterTouchWindow = nullptr;
  GetTouchInputInfoFn getTouchInputInfo = nullptr;
  CloseTouchInputHandleFn closeTouchInputHandle = nullptr;
  GetPointerTypeFn getPointerType = nullptr;
  GetPointerTouchInfoFn getPointerTouchInfo = nullptr;
  GetPointerPenInfoFn getPointerPenInfo = nullptr;

  // The installed table, or user32's functions (looked up on first use).
  static const TouchInputApi& Get();
  // Installs a table (not owned); null goes back to user32's.
  static void Set(const TouchInputApi* api);
};

}  // namespace ui
