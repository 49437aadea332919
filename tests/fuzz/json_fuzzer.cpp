// JSON from receivers and the update server: the reader, the typed getters
// and the writer over whatever tree the reader accepts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/net/json_item.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* error = nullptr;
  JsonItemPtr root(JsonParse(text.c_str(), &error));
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
