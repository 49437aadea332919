// The ten touch contacts injected together: each frame carries every active
// contact, so a finger that stays still is still in contact while another
// moves.
#ifndef ENGINE_MEDIA_TOUCH_CONTACTS_H_
#define ENGINE_MEDIA_TOUCH_CONTACTS_H_

#include <winsock2.h>  // before windows.h, as every engine header does
#include <windows.h>

#include <cstdint>
#include <vector>

#include "base/pointer_input.h"

class TouchContacts {
 public:
  static constexpr int kCount = 10;
  static constexpr uint32_t kFlagsDown = 0x10006;    // DOWN | INRANGE | INCONTACT
  static constexpr uint32_t kFlagsUpdate = 0x20006;  // UPDATE | INRANGE | INCONTACT
  static constexpr uint32_t kFlagsUp = 0x40000;      // UP

  TouchContacts();

  static bool ValidId(uint32_t id) { return id < static_cast<uint32_t>(kCount); }
  // The contact goes down at the point and takes part in the next frames.
  void Down(uint32_t id, int32_t x, int32_t y);
  // The contact moves to the point (in contact).
  void Update(uint32_t id, int32_t x, int32_t y);
  // The contact lifts at its last point.
  void Lift(uint32_t id);

  // The active contacts, in table order.
  std::vector<POINTER_TOUCH_INFO> Frame() const;
  // After a frame was injected: a contact that went down is now in contact,
  // a lifted one leaves the table.
  void Advance();

  bool IsActive(uint32_t id) const { return ValidId(id) && mEntries[id].active; }
  const POINTER_TOUCH_INFO& Info(uint32_t id) const { return mEntries[id].info; }

 private:
  struct Entry {
    POINTER_TOUCH_INFO info{};
    int32_t x = 0;
    int32_t y = 0;
    bool active = false;
  };
  static void Place(Entry& entry, int32_t x, int32_t y, uint32_t flags);

  Entry mEntries[kCount];
};

#endif  // ENGINE_MEDIA_TOUCH_CONTACTS_H_
