#include "engine/net/file_share_offer.h"

#include <cstdio>

#include "base/log.h"
#include "base/string_util.h"
#include "engine/net/json_item.h"
#include "engine/net/offer_url.h"

bool ParseFileShareOffer(const std::string& text, FileShareOffer* offer) {
  const char* error = nullptr;
  JsonItemPtr root(JsonParse(text.c_str(), &error));
  if (!root) {
    LogPrintf("error_ptr:%.40s\n", error ? error : "");
    return false;
  }
  FileShareOffer parsed;
  JsonGetInt64(JsonGetObjectItem(root.get(), "version"), &parsed.version);
  const char* url = JsonGetStringValue(JsonGetObjectItem(root.get(), "url"));
  JsonItem* files = JsonGetObjectItem(root.get(), "files");
  if (!url || JsonTypeOf(files) != JsonArray) return false;
  parsed.url = url;
  for (JsonItem* file = files->child; file; file = file->next) {
    SharedFileEntry entry;
    const char* name = JsonGetStringValue(JsonGetObjectItem(file, "name"));
    if (!JsonGetInt32(JsonGetObjectItem(file, "id"), &entry.id) || !name) return false;
    entry.name = nbase::Utf8ToWide(std::string(name));
    parsed.files.push_back(std::move(entry));
  }
  *offer = std::move(parsed);
  return true;
}

std::string RewriteOfferUrl(const std::string& url, uint32_t address) {
  // Network order: the first byte in memory is the address's first number.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&address);
  char dotted[16];
  std::snprintf(dotted, sizeof(dotted), "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
  return OfferBaseUrl(url, dotted);
}
