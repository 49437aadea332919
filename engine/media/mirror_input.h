#ifndef ENGINE_MEDIA_MIRROR_INPUT_H_
#define ENGINE_MEDIA_MIRROR_INPUT_H_

#include <array>
#include <cstdint>

#include "engine/media/mirror_geometry.h"

// The receiver messages the reverse-stream window sends for the user's
// input, as bytes; pure functions so the layouts can be checked in tables.

enum class PointerPhase { kDown, kMove, kUp };

// MSG_TOUCH_SCREEN_DOWN/MOVE/UP, or TYPE_ANNOTATION_DOWN/MOVE/UP while the
// annotation mode is on.
uint32_t PointerMessageType(PointerPhase phase, bool annotating);
// x and y as u32 in network byte order, then two u32 0.
std::array<uint8_t, 16> PointerPayload(MirrorPoint point);
// TYPE_KEY_DOWN / TYPE_KEY_UP: the SDL scancode as u32 little-endian.
std::array<uint8_t, 4> KeyPayload(uint32_t scancode);
// TYPE_MOUSE_WHEEL: wheel x and y as u32 in network byte order.
std::array<uint8_t, 8> WheelPayload(int32_t x, int32_t y);
// A u32 in network byte order (TYPE_ANNOTATION, TYPE_KEY_EVENT, ...).
std::array<uint8_t, 4> Be32Payload(uint32_t value);

#endif  // ENGINE_MEDIA_MIRROR_INPUT_H_
