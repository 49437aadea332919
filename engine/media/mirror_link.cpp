#include "engine/media/mirror_link.h"

#include "engine/media/record_manager.h"

int SendMirrorMessage(uint32_t type, const void* payload, int length) {
  return recordManager.SendTVMessage(type, payload, length);
}
