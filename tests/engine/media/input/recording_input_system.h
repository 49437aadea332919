// An input system that records what the injector asks of it, with touch
// injection present or absent and frames accepted or refused at will.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

#include "engine/media/input_system.h"

struct RecordedInput {
  enum Kind { kTouchFrame, kMouse, kKey };
  explicit RecordedInput(Kind k) : kind(k) {}
  Kind kind;
  std::vector<POINTER_TOUCH_INFO> contacts;  // kTouchFrame
  int32_t x = 0;       // dx (kMouse)
  int32_t y = 0;       // dy (kMouse)
  uint32_t flags = 0;  // kMouse
  uint16_t key = 0;    // kKey
  bool up = false;     // kKey
};

class RecordingInputSystem : public InputSystem {
 public:
  bool hasTouch = true;
  bool acceptFrames = true;
  int initCalls = 0;
  SIZE primary{1920, 1080};
  RECT virtualScreen{0, 0, 1920, 1080};
  std::vector<RecordedInput> calls;

  bool InitTouchInjection(uint32_t maxContacts) override {
    ++initCalls;
    lastMaxContacts = maxContacts;
    return hasTouch;
  }
  bool InjectTouch(const POINTER_TOUCH_INFO* contacts, uint32_t count) override {
    RecordedInput r(RecordedInput::kTouchFrame);
    r.contacts.assign(contacts, contacts + count);
    calls.push_back(r);
    return acceptFrames;
  }
  void MouseInput(uint32_t flags, int32_t dx, int32_t dy) override {
    RecordedInput r(RecordedInput::kMouse);
    r.flags = flags;
    r.x = dx;
    r.y = dy;
    calls.push_back(r);
  }
  void KeyInput(uint16_t virtualKey, bool up) override {
    RecordedInput r(RecordedInput::kKey);
    r.key = virtualKey;
    r.up = up;
    calls.push_back(r);
  }
  SIZE PrimaryScreenSize() override { return primary; }
  RECT VirtualScreen() override { return virtualScreen; }

  uint32_t lastMaxContacts = 0;
};
