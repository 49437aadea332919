#include "app/pages/ball_command.h"

#include "engine/media/record_manager.h"
#include "engine/net/byte_order.h"

namespace {

void AppendBe64(std::vector<uint8_t>* out, uint64_t value) {
  for (int shift = 56; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(value >> shift));
}

void AppendBe32(std::vector<uint8_t>* out, uint32_t value) {
  uint8_t bytes[4];
  WriteBe32(bytes, value);
  out->insert(out->end(), bytes, bytes + 4);
}

}  // namespace

std::vector<uint8_t> BallDeviceCommand(uint64_t clientId, uint32_t flag) {
  std::vector<uint8_t> payload;
  AppendBe64(&payload, clientId);
  AppendBe32(&payload, flag);
  return payload;
}

std::vector<uint8_t> BallClientIdCommand(uint64_t clientId) {
  std::vector<uint8_t> payload;
  AppendBe64(&payload, clientId);
  return payload;
}

std::vector<uint8_t> BallSwitchCommand(uint32_t flag) {
  std::vector<uint8_t> payload;
  AppendBe32(&payload, flag);
  return payload;
}

int SendBallCommand(uint16_t type, const std::vector<uint8_t>& payload) {
  const int32_t mode = recordManager.mConnectMode.load();
  if (mode < 0 || mode > 2) return -1;
  return recordManager.SendTVMessage(type, payload.data(), static_cast<int32_t>(payload.size()));
}
