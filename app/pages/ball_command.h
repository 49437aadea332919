// Commands of the presenter's control ball: payloads in network byte order
// and their sending over the active link.
#pragma once

#include <cstdint>
#include <vector>

// The sender's 64-bit client id, then a 32-bit flag (12 bytes).
std::vector<uint8_t> BallDeviceCommand(uint64_t clientId, uint32_t flag);
// The sender's 64-bit client id alone (8 bytes).
std::vector<uint8_t> BallClientIdCommand(uint64_t clientId);
// A room-wide switch: the 32-bit flag alone (4 bytes).
std::vector<uint8_t> BallSwitchCommand(uint32_t flag);

// Sends over the link of recordManager's connect mode (0 network, 1 and 2
// the dongle); any other mode sends nothing and gives -1.
int SendBallCommand(uint16_t type, const std::vector<uint8_t>& payload);
