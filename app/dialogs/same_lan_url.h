// The base URL of the file server as the connected receiver can reach it:
// "http://" + this PC's address on the receiver's network + ":8080".
#pragma once

#include <cstdint>
#include <map>
#include <string>

// |addressMasks| maps local address text to mask text, tried in its order;
// |receiver| is in network order. Empty when no address shares the
// receiver's network ("0.0.0.0" never counts).
std::string SameLanBaseUrl(const std::map<std::string, std::string>& addressMasks, uint32_t receiver, int port);

// The same for the control connection's receiver and the adapter list read
// now. UI thread.
std::string GetSameLanBaseUrl();

// True when |receiver| (network order) is on one of this PC's networks, the
// adapter list read now; logs each local address and mask. UI thread.
bool ReceiverOnLocalNetwork(uint32_t receiver);
