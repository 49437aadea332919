#ifndef ENGINE_MEDIA_MIRROR_LINK_H_
#define ENGINE_MEDIA_MIRROR_LINK_H_

#include <cstdint>

// The reverse window's and toolbar's road to the receiver: the active link
// of the casting session (the control connection, or the dongle by
// connection mode). Returns that link's result; negative when nothing went.
int SendMirrorMessage(uint32_t type, const void* payload, int length);

#endif  // ENGINE_MEDIA_MIRROR_LINK_H_
