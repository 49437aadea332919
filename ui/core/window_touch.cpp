// ui::Window's router for touch (WM_TOUCH) and pen or touch pointer
// (WM_POINTER*) input. The user32 functions come from TouchInputApi.
#include <vector>

#include "ui/core/control.h"
#include "ui/core/touch_input_api.h"
#include "ui/core/window.h"

namespace ui {

namespace {

// Pressure is reported from 0 to 1024, so 512 becomes 0.5 and full pressure 1.0.
constexpr float kPressureScale = 1.0f / 1024.0f;

}  // namespace

// Routes the first contact of the message and ignores the others. Every path runs down to the
// closing of the touch handle. Since a handler may destroy the window, no member is touched after
// the last event has been sent.
void Window::OnTouchMessage(WPARAM wParam, LPARAM lParam) {
  const TouchInputApi& api = TouchInputApi::Get();
  const auto handle = reinterpret_cast<HTOUCHINPUT>(lParam);
  // The count is the low word; the high word is reserved and must not size
  // an allocation.
  const UINT count = LOWORD(wParam);
  std::vector<TOUCHINPUT> inputs;
  if (count >= 1 && api.getTouchInputInfo) {
    inputs.resize(count);
    // A failed query or a first contact with id 0 empties the list, so nothing is routed but the
    // handle is still closed.
    if (!api.getTouchInputInfo(handle, count, inputs.data(), sizeof(TOUCHINPUT)) ||
        inputs[0].dwID == 0) {
      inputs.clear();
    }
  }

  if (!inputs.empty()) {
    const TOUCHINPUT& input = inputs[0];
    // Touch coordinates are hundredths of a screen pixel: 12345 becomes pixel 123.
    POINT point = {input.x / 100, input.y / 100};
    ::ScreenToClient(mHwnd, &point);
    const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
    if (input.dwFlags & TOUCHEVENTF_DOWN) {
      // A mouse press or pointer contact in progress keeps the window to itself, so the touch
      // starts nothing.
      if (!mPressedControl && !mPointerControl) {
        ::SetFocus(mHwnd);
        mLastTouchPos = point;
        Control* control = FindControlAt(point);
        if (IsOwnControl(control)) {
          // Stored before the focus change, whose handlers may delete the control; ForgetControl
          // can then clear this pointer.
          mTouchControl = control;
          const std::weak_ptr<nbase::WeakFlag> controlAlive = control->ObtainWeakFlag();
          control->SetFocus();
          // Capture and the event need both the window and the control to have survived the focus
          // change.
          if (!alive.expired() && !controlAlive.expired()) {
            ::SetCapture(mHwnd);
            mMouseCaptured = true;
            control->SendEvent(kEventTouchDown, 0, lParam, 0, 0.0f, point);
          }
        }
      }
    } else if (input.dwFlags & TOUCHEVENTF_MOVE) {
      // A repeated position sends no move event.
      const bool moved = point.x != mLastTouchPos.x || point.y != mLastTouchPos.y;
      if (!mPressedControl && !mPointerControl && moved) {
        mLastTouchPos = point;
        // The hover update may destroy the window or clear the touch control. The flag is tested
        // before the member is read again, because reading a member of a destroyed window is
        // invalid.
        if (mTouchControl && UpdateHoverControl(point, wParam, lParam) && !alive.expired() &&
            mTouchControl) {
          mTouchControl->SendEvent(kEventTouchMove, 0, 0, 0, 0.0f, point);
        }
      }
    } else if (input.dwFlags & TOUCHEVENTF_UP) {
      mLastTouchPos = point;
      ::ReleaseCapture();
      mMouseCaptured = false;
      if (Control* control = mTouchControl) {
        // Cleared before the event, so a handler that re-enters sees no touch in progress and
        // nothing has to be written afterwards.
        mTouchControl = nullptr;
        control->SendEvent(kEventTouchUp, 0, lParam, 0, 0.0f, point);
      }
    }
  }
  if (api.closeTouchInputHandle) api.closeTouchInputHandle(handle);
}

// Returns true when the message is finished with *result 0, false when default processing should
// have it. For a pressed control the answer is its receive-pointer setting.
bool Window::OnPointerMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  // Secondary contacts are swallowed.
  if (!IS_POINTER_PRIMARY_WPARAM(wParam)) return true;

  const TouchInputApi& api = TouchInputApi::Get();
  const UINT32 pointerId = GET_POINTERID_WPARAM(wParam);
  POINTER_INPUT_TYPE type = 0;
  if (!api.getPointerType || !api.getPointerType(pointerId, &type)) return false;
  POINT point;
  float pressure = 0.0f;
  if (type == PT_TOUCH) {
    POINTER_TOUCH_INFO info = {};
    if (!api.getPointerTouchInfo || !api.getPointerTouchInfo(pointerId, &info)) return false;
    // The raw location is the one without motion prediction, in screen pixels.
    point = info.pointerInfo.ptPixelLocationRaw;
    pressure = static_cast<float>(info.pressure) * kPressureScale;
  } else if (type == PT_PEN) {
    POINTER_PEN_INFO info = {};
    if (!api.getPointerPenInfo || !api.getPointerPenInfo(pointerId, &info)) return false;
    point = info.pointerInfo.ptPixelLocationRaw;
    pressure = static_cast<float>(info.pressure) * kPressureScale;
  } else {
    // Other pointer types, such as a mouse, go to default processing.
    return false;
  }
  ::ScreenToClient(mHwnd, &point);

  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  // Without the receive-pointer flag the default processing makes the
  // emulated mouse messages instead.
  bool receives = false;
  switch (message) {
    case WM_POINTERDOWN: {
      // Swallowed while a mouse press or touch is active, so that no emulated mouse message
      // follows from this contact.
      if (mPressedControl || mTouchControl) return true;
      ::SetFocus(mHwnd);
      mLastMousePos = point;
      Control* control = FindControlAt(point);
      if (!IsOwnControl(control)) return false;
      mPointerControl = control;
      // Read before any handler runs, because the answer is still returned when the control or the
      // window has been destroyed.
      receives = control->IsReceivePointer();
      const std::weak_ptr<nbase::WeakFlag> controlAlive = control->ObtainWeakFlag();
      control->SetFocus();
      if (alive.expired()) return receives;
      if (controlAlive.expired()) return receives;
      ::SetCapture(mHwnd);
      mMouseCaptured = true;
      // The last use of control and window: only the local answer is needed after the handler
      // returns.
      control->SendEvent(kEventPointerDown, 0, lParam, 0, pressure, point);
      return receives;
    }
    case WM_POINTERUPDATE: {
      if (mPressedControl || mTouchControl) return true;
      mLastMousePos = point;
      Control* control = mPointerControl;
      // Without a pressed control the move is left to default processing.
      if (!control) return false;
      receives = control->IsReceivePointer();
      // As for touch moves, the window and the member are checked again after the hover update.
      if (UpdateHoverControl(point, wParam, lParam) && !alive.expired() && mPointerControl) {
        mPointerControl->SendEvent(kEventPointerMove, 0, 0, 0, pressure, point);
      }
      return receives;
    }
    default: {  // up, leave, capture changed
      mLastMousePos = point;
      // A leave does not release the capture; the other messages do.
      if (message != WM_POINTERLEAVE) {
        ::ReleaseCapture();
        mMouseCaptured = false;
      }
      Control* control = mPointerControl;
      if (!control) return false;
      receives = control->IsReceivePointer();
      // Cleared first, so when an up is followed by a leave or a capture change, the later message
      // finds no control and the up event goes out once per press.
      mPointerControl = nullptr;
      control->SendEvent(kEventPointerUp, 0, lParam, 0, pressure, point);
      return receives;
    }
  }
}

}  // namespace ui
