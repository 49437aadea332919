#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ui {

class Control;

// Event codes. Gaps (5, 7, 12, 13, 25, 26, 30, 31, 35) are reserved.
enum EventType : int32_t {
  kEventInternalDoubleClick = 0,
  kEventInternalMenu = 1,
  kEventInternalSetFocus = 2,
  kEventInternalKillFocus = 3,
  kEventNone = 4,
  kEventAll = 6,
  kEventKeyDown = 8,
  kEventKeyUp = 9,
  kEventChar = 10,
  kEventSysKey = 11,
  kEventMouseMove = 14,
  kEventMouseEnter = 15,
  kEventMouseLeave = 16,
  kEventMouseHover = 17,
  kEventButtonDown = 18,
  kEventButtonUp = 19,
  kEventRButtonDown = 20,
  kEventRButtonUp = 21,
  kEventDoubleClick = 22,
  kEventMenu = 23,
  kEventScrollWheel = 24,
  kEventTouchDown = 27,
  kEventTouchMove = 28,
  kEventTouchUp = 29,
  kEventPointerDown = 32,
  kEventPointerMove = 33,
  kEventPointerUp = 34,
  kEventSetFocus = 36,
  kEventKillFocus = 37,
  kEventWindowSize = 38,
  kEventWindowClose = 39,
  kEventSetCursor = 40,
  kEventClick = 41,
  kEventSelect = 42,
  kEventUnselect = 43,
  kEventTextChange = 44,
  kEventReturn = 45,
  kEventTab = 46,
  kEventLinkClick = 47,
  kEventImeStartComposition = 48,
  kEventImeEndComposition = 49,
  kEventScrollChange = 50,
  kEventValueChange = 51,
  kEventResize = 52,
};

// One event record. Bubbling hands the same record up the tree, so the
// sender stays the control the event was first sent to.
struct EventArgs {
  EventType mType = kEventNone;
  Control* mSender = nullptr;
  uint32_t mTimestamp = 0;
  POINT mMousePoint = {0, 0};
  wchar_t mKeyChar = 0;
  WPARAM mWParam = 0;
  LPARAM mLParam = 0;
  float mPressure = 0.0f;
};

// True: go on with further callbacks and the default handling.
// False: the event is consumed.
using EventCallback = std::function<bool(EventArgs*)>;
using EventCallbackList = std::vector<EventCallback>;
using EventMap = std::map<EventType, EventCallbackList>;

// Maps an event name of a layout file ("buttondown", "all", ...) to its code;
// any other name gives kEventNone.
EventType EventTypeFromName(const std::wstring& name);

}  // namespace ui

