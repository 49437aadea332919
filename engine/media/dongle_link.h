#ifndef ENGINE_MEDIA_DONGLE_LINK_H_
#define ENGINE_MEDIA_DONGLE_LINK_H_

#include <cstdint>

#include "engine/net/hid_packet_type.h"  // the HID_ packet types the session sends

// What the casting session needs of the USB dongle link. The dongle client
// implements it; the session holds a pointer (null: no dongle in this build
// or process) so casting over the network works without it.
class DongleLink {
 public:
  virtual ~DongleLink() = default;
  // The device handle is open.
  virtual bool IsOpen() const = 0;
  virtual bool Open() = 0;
  virtual void Close() = 0;
  // The dongle is present on USB.
  virtual bool CheckDeviceFound() = 0;
  // HID_SYSTEM_INFO; negative on failure.
  virtual int32_t SendSystemInfo() = 0;
  // One dongle packet of the given HID_ type; negative on failure, nothing
  // sent while closed.
  virtual int32_t SendPacket(uint32_t type, const void* data, int32_t length) = 0;
  // A receiver message wrapped as HID_TV_COMMAND.
  virtual int32_t SendTVMessage(uint32_t type, const void* data, int32_t length) = 0;
  virtual void StartProjection(uint8_t flag, int32_t width, int32_t height) = 0;
};

#endif  // ENGINE_MEDIA_DONGLE_LINK_H_
