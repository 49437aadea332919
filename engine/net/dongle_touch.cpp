#include "engine/net/dongle_touch.h"

#include "engine/net/hid_payloads.h"

DongleTouch DecideDongleTouch(TouchFilter* filter, const uint8_t* payload, size_t length, int captureMode,
                              uint32_t nowMs) {
  DongleTouch out;
  HIDTouch touch;
  if (!ReadTouch(payload, length, &touch)) return out;
  const int type = static_cast<int>(touch.eventType);
  if (type != TouchFilter::kDown && type != TouchFilter::kMove && type != TouchFilter::kUp) return out;
  // The dongle carries one contact id and size word: no id to refuse.
  const TouchFilter::Decision d = filter->Filter(type, touch.x, touch.y, 0, captureMode, nowMs);
  out.inject = d.inject;
  out.type = d.type;
  out.x = touch.x;
  out.y = touch.y;
  out.word = touch.word3;
  out.idAndSize = touch.IdAndSize();
  return out;
}
