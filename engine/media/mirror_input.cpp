#include "engine/media/mirror_input.h"

#include "engine/net/byte_order.h"
#include "engine/net/message_type.h"

uint32_t PointerMessageType(PointerPhase phase, bool annotating) {
  switch (phase) {
    case PointerPhase::kDown:
      return annotating ? TYPE_ANNOTATION_DOWN : MSG_TOUCH_SCREEN_DOWN;
    case PointerPhase::kMove:
      return annotating ? TYPE_ANNOTATION_MOVE : MSG_TOUCH_SCREEN_MOVE;
    case PointerPhase::kUp:
    default:
      return annotating ? TYPE_ANNOTATION_UP : MSG_TOUCH_SCREEN_UP;
  }
}

std::array<uint8_t, 16> PointerPayload(MirrorPoint point) {
  std::array<uint8_t, 16> out{};
  WriteBe32(out.data(), point.x);
  WriteBe32(out.data() + 4, point.y);
  return out;
}

std::array<uint8_t, 4> KeyPayload(uint32_t scancode) {
  return {static_cast<uint8_t>(scancode), static_cast<uint8_t>(scancode >> 8),
          static_cast<uint8_t>(scancode >> 16), static_cast<uint8_t>(scancode >> 24)};
}

std::array<uint8_t, 8> WheelPayload(int32_t x, int32_t y) {
  std::array<uint8_t, 8> out{};
  WriteBe32(out.data(), static_cast<uint32_t>(x));
  WriteBe32(out.data() + 4, static_cast<uint32_t>(y));
  return out;
}

std::array<uint8_t, 4> Be32Payload(uint32_t value) {
  std::array<uint8_t, 4> out{};
  WriteBe32(out.data(), value);
  return out;
}
