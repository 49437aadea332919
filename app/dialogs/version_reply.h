// The update server's reply to the version check: JSON with a "code", the
// newest "version" as a.b.c.d text, the package's "sha1" and "url".
#pragma once

#include <cstdint>
#include <string>

// A "version" text a.b.c.d packed as a << 24 | b << 16 | c << 8 | d, each
// part read as atoi reads it, stopping at the first missing "."; parts are
// not masked, so one above 255 runs into its neighbour.
uint32_t PackVersionText(const char* text);
// What an update reply carries when its "code" is 0.
struct VersionReply {
  uint32_t version = 0;  // packed "version", 0 without one
  std::string sha1;
  std::string url;
};
// Reads the JSON reply (keys in any letter case); false, with |reply|
// untouched, when it does not parse or its "code" is missing or not 0.
bool ParseVersionReply(const std::string& text, VersionReply* reply);
