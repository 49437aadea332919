// JSON from receivers and the update server: the reader, the typed getters
// and the writer over whatever tree the reader accepts; and the readers of
// the receiver's JSON messages over the same text: the client list, the
// file offer and the offer's url.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "engine/net/client_list.h"
#include "engine/net/file_share_offer.h"
#include "engine/net/json_item.h"
#include "engine/net/offer_url.h"

namespace {

// Visits every item the way the program's readers do.
void Walk(const JsonItem* item, int depth) {
  for (; item; item = item->next) {
    int32_t i32;
    int64_t i64;
    uint64_t u64;
    bool flag;
    JsonGetInt32(item, &i32);
    JsonGetInt64(item, &i64);
    JsonGetUInt64(item, &u64);
    JsonGetBool(item, &flag);
    if (const char* text = JsonGetStringValue(item)) (void)strlen(text);
    if (item->key) (void)JsonGetObjectItem(item->prev ? item->prev : item, item->key);
    const int type = JsonTypeOf(item);
    if (type == JsonArray || type == JsonObject) {
      const int size = JsonGetArraySize(item);
      (void)JsonGetArrayItem(item, size - 1);
      (void)JsonGetArrayItem(item, size);
      Walk(item->child, depth + 1);
    }
  }
}

// TYPE_CLIENT_LIST: at most the cap, in order, the rest counted; the lock
// flag the same in every entry.
void ReadAsClientList(const std::string& text, const JsonItem* root) {
  const ClientListRead read = ReadClientList(text);
  if (read.parsed != (root != nullptr)) abort();
  if (!read.parsed) {
    if (read.errorOffset > text.size() || !read.entries.empty() || read.dropped) abort();
    return;
  }
  if (read.entries.size() > kMaxClientListEntries) abort();
  const size_t listed = JsonTypeOf(root) == JsonArray ? JsonGetArraySize(root) : 0;
  if (read.entries.size() + read.dropped != listed) abort();
  if (read.dropped && read.entries.size() != kMaxClientListEntries) abort();
  bool anyKeptLocked = false;
  for (size_t i = 0; i < read.entries.size(); ++i) {
    const ClientListEntry& entry = read.entries[i];
    if (entry.position != static_cast<int32_t>(i + 1)) abort();
    if (entry.hasExeclusive != (read.anyLocked ? 1 : 0)) abort();
    if (wcsnlen(entry.name, 40) > 39) abort();
    anyKeptLocked = anyKeptLocked || entry.isLock != 0;
  }
  if (anyKeptLocked && !read.anyLocked) abort();
}

// An offer's url: refused, or "http://<host>:<port><path>" of its own bytes,
// and the rewrite then names the connected address and keeps port and path.
void ReadAsOfferUrl(const std::string& url) {
  OfferUrl parsed;
  const bool ok = ParseOfferUrl(url, &parsed);
  const std::string rewritten = RewriteOfferUrl(url, 0x0100007F);  // 127.0.0.1
  if (!ok) {
    if (!rewritten.empty()) abort();
    return;
  }
  if (url.size() > kMaxOfferUrlLength || parsed.host.empty() || parsed.port == 0) abort();
  if (!parsed.path.empty() && parsed.path[0] != '/') abort();
  if (url.compare(7, parsed.host.size(), parsed.host) != 0) abort();
  if (url.size() < parsed.path.size() ||
      url.compare(url.size() - parsed.path.size(), parsed.path.size(), parsed.path) != 0) {
    abort();
  }
  if (rewritten != "http://127.0.0.1:" + std::to_string(parsed.port) + parsed.path) abort();
}

// TYPE_TV_FILE_SHARE: an offer has a url and one entry per element of its
// "files" array.
void ReadAsOffer(const std::string& text, const JsonItem* root) {
  FileShareOffer offer;
  if (!ParseFileShareOffer(text, &offer)) return;
  const JsonItem* files = JsonGetObjectItem(root, "files");
  if (!root || JsonTypeOf(files) != JsonArray) abort();
  if (offer.files.size() != static_cast<size_t>(JsonGetArraySize(files))) abort();
  ReadAsOfferUrl(offer.url);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* error = nullptr;
  JsonItemPtr root(JsonParse(text.c_str(), &error));
  ReadAsClientList(text, root.get());
  ReadAsOffer(text, root.get());
  if (!root) {
    // The stop is reported inside the text, at its NUL at the latest.
    if (!error || error < text.c_str() || error > text.c_str() + strlen(text.c_str())) abort();
    return 0;
  }
  if (error) abort();
  Walk(root.get(), 0);
  (void)JsonGetObjectItem(root.get(), "client");
  // What the writer prints, the reader takes back (doubles print with 15
  // decimals, so values need not come back bit for bit).
  for (bool formatted : {false, true}) {
    std::string printed;
    if (!JsonPrintTo(root.get(), formatted, &printed)) continue;
    JsonItemPtr again(JsonParse(printed.c_str(), nullptr));
    if (!again || JsonTypeOf(again.get()) != JsonTypeOf(root.get())) abort();
  }
  char* value = JsonPrintValue(root.get(), 0, 0);
  JsonFree(value);
  return 0;
}
