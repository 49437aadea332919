#include "engine/media/touch_contacts.h"

TouchContacts::TouchContacts() {
  for (int i = 0; i < kCount; ++i) {
    POINTER_TOUCH_INFO& info = mEntries[i].info;
    info.pointerInfo.pointerType = PT_TOUCH;
    info.pointerInfo.pointerId = static_cast<UINT32>(i);
    info.touchFlags = TOUCH_FLAG_NONE;
    info.touchMask = TOUCH_MASK_CONTACTAREA | TOUCH_MASK_ORIENTATION | TOUCH_MASK_PRESSURE;
    info.orientation = 90;
    info.pressure = 512;
  }
}

void TouchContacts::Place(Entry& entry, int32_t x, int32_t y, uint32_t flags) {
  entry.info.pointerInfo.pointerFlags = flags;
  entry.info.pointerInfo.ptPixelLocation.x = x;
  entry.info.pointerInfo.ptPixelLocation.y = y;
  entry.info.rcContact = RECT{x - 2, y - 2, x + 2, y + 2};
  entry.x = x;
  entry.y = y;
}

void TouchContacts::Down(uint32_t id, int32_t x, int32_t y) {
  if (!ValidId(id)) return;
  Place(mEntries[id], x, y, kFlagsDown);
  mEntries[id].active = true;
}

void TouchContacts::Update(uint32_t id, int32_t x, int32_t y) {
  if (ValidId(id)) Place(mEntries[id], x, y, kFlagsUpdate);
}

void TouchContacts::Lift(uint32_t id) {
  if (ValidId(id)) Place(mEntries[id], mEntries[id].x, mEntries[id].y, kFlagsUp);
}

std::vector<POINTER_TOUCH_INFO> TouchContacts::Frame() const {
  std::vector<POINTER_TOUCH_INFO> frame;
  for (const Entry& entry : mEntries) {
    if (entry.active) frame.push_back(entry.info);
  }
  return frame;
}

void TouchContacts::Advance() {
  for (Entry& entry : mEntries) {
    if (!entry.active) continue;
    POINTER_FLAGS& flags = entry.info.pointerInfo.pointerFlags;
    if (flags == kFlagsDown) {
      flags = kFlagsUpdate;
    } else if (flags == kFlagsUp) {
      entry.active = false;
    }
  }
}
