// What input injection does to the system: touch injection, mouse buttons
// and moves, keys, and the screen sizes they refer to. The
// user32 implementation is the real path; tests record the calls.
#ifndef ENGINE_MEDIA_INPUT_SYSTEM_H_
#define ENGINE_MEDIA_INPUT_SYSTEM_H_

#include <winsock2.h>  // before windows.h, as every engine header does
#include <windows.h>

#include <cstdint>

#include "base/pointer_input.h"

class InputSystem {
 public:
  virtual ~InputSystem() = default;
  // Resolves touch injection and readies it for maxContacts contacts; false
  // when the system has none or refuses it.
  virtual bool InitTouchInjection(uint32_t maxContacts) = 0;
  // One frame of contacts; false when the system refused it.
  virtual bool InjectTouch(const POINTER_TOUCH_INFO* contacts, uint32_t count) = 0;
  // One mouse event (MOUSEEVENTF_ flags). With MOUSEEVENTF_ABSOLUTE, dx and
  // dy are 0..65535 over the virtual screen (MOUSEEVENTF_VIRTUALDESK).
  virtual void MouseInput(uint32_t flags, int32_t dx, int32_t dy) = 0;
  virtual void KeyInput(uint16_t virtualKey, bool up) = 0;
  virtual SIZE PrimaryScreenSize() = 0;
  virtual RECT VirtualScreen() = 0;
};

// The system's own input (user32: InjectTouchInput where it exists,
// SendInput).
InputSystem& User32InputSystem();

#endif  // ENGINE_MEDIA_INPUT_SYSTEM_H_
