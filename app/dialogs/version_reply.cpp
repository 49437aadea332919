#include "app/dialogs/version_reply.h"

#include <cstdlib>
#include <cstring>

#include "engine/net/json_item.h"

namespace {

// The first top-level member called |name| in any letter case.
const JsonItem* Member(const JsonItem* object, const char* name) {
  for (const JsonItem* item = object->child; item; item = item->next) {
    if (item->key && JsonStrCaseCmp(item->key, name) == 0) return item;
  }
  return nullptr;
}

std::string StringMember(const JsonItem* object, const char* name) {
  const char* text = JsonGetStringValue(Member(object, name));
  return text ? std::string(text) : std::string();
}

}  // namespace

uint32_t PackVersionText(const char* text) {
  if (!text) return 0;
  uint32_t packed = static_cast<uint32_t>(std::atoi(text)) << 24;
  const char* at = text;
  for (int shift = 16; shift >= 0; shift -= 8) {
    at = std::strchr(at, '.');
    if (!at) break;
    ++at;
    packed |= static_cast<uint32_t>(std::atoi(at)) << shift;
  }
  return packed;
}

bool ParseVersionReply(const std::string& text, VersionReply* reply) {
  JsonItemPtr root(JsonParse(text.c_str(), nullptr));
  if (!root || JsonTypeOf(root.get()) != JsonObject) return false;
  int32_t code = -1;
  if (!JsonGetInt32(Member(root.get(), "code"), &code) || code != 0) return false;
  const char* version = JsonGetStringValue(Member(root.get(), "version"));
  reply->version = version ? PackVersionText(version) : 0;
  reply->sha1 = StringMember(root.get(), "sha1");
  reply->url = StringMember(root.get(), "url");
  return true;
}
