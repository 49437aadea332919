// The USB dongle link as the casting session sees it, and the hooks that
// lead from the link back into the session.
#ifndef ENGINE_MEDIA_HID_DONGLE_LINK_H_
#define ENGINE_MEDIA_HID_DONGLE_LINK_H_

#include <cstdint>
#include <functional>

#include "engine/media/dongle_link.h"
#include "engine/net/hid_client.h"

class RecordManager;

class HIDDongleLink : public DongleLink {
 public:
  explicit HIDDongleLink(HIDClient& client) : mClient(client) {}

  bool IsOpen() const override { return mClient.IsOpen(); }
  bool Open() override { return mClient.Open(); }
  void Close() override { mClient.Close(); }
  bool CheckDeviceFound() override { return ::CheckDeviceFound(nullptr, 0) != 0; }
  int32_t SendSystemInfo() override { return mClient.SendSystemInfo(); }
  int32_t SendPacket(uint32_t type, const void* data, int32_t length) override {
    return mClient.SendPacket(type, data, length);
  }
  int32_t SendTVMessage(uint32_t type, const void* data, int32_t length) override {
    return mClient.SendTVMessage(type, data, length);
  }
  void StartProjection(uint8_t flag, int32_t width, int32_t height) override {
    mClient.StartProjection(flag, width, height);
  }

 private:
  HIDClient& mClient;
};

// The link's hooks into a session: the auto-open thread when the dongle
// vanishes, the capture and connection modes, and the DP-mode casting state
// (cast state, and whether receiver touches go to the extended screen).
HIDClientHooks SessionDongleHooks(RecordManager& session,
                                  std::function<uint32_t()> fileVersionNumber);

// Joins `hidClient` to `recordManager`; the shell calls it once at start-up,
// before the link opens.
void AttachHidClient(std::function<uint32_t()> fileVersionNumber);

#endif  // ENGINE_MEDIA_HID_DONGLE_LINK_H_
