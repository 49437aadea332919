#include "engine/net/client_list.h"

#include <cwchar>

#include "base/string_util.h"
#include "engine/net/json_item.h"

namespace {

uint8_t Flag(const JsonItem* entry, const char* name) {
  const JsonItem* item = JsonGetObjectItem(entry, name);
  return item ? static_cast<uint8_t>(item->valueInt & 0xFF) : 0;
}

ClientListEntry ReadEntry(const JsonItem* e, int32_t position) {
  ClientListEntry entry;
  entry.position = position;
  uint64_t id = 0;
  if (JsonGetUInt64(JsonGetObjectItem(e, "client"), &id)) entry.clientId = id;
  entry.isLock = Flag(e, "isLock");
  entry.speaker = Flag(e, "speaker");
  entry.isShare = Flag(e, "isShare");
  entry.isStop = Flag(e, "isStop");
  entry.isReverseMirroring = Flag(e, "isReverseMirroring");
  if (const char* name = JsonGetStringValue(JsonGetObjectItem(e, "name"))) {
    constexpr size_t kCapacity = sizeof(entry.name) / sizeof(entry.name[0]);
    const std::wstring wide = nbase::FitToField(nbase::Utf8ToWide(std::string(name)), kCapacity);
    wcsncpy(entry.name, wide.c_str(), kCapacity - 1);
  }
  if (const char* mode = JsonGetStringValue(JsonGetObjectItem(e, "clientMode"))) {
    entry.clientMode = mode;
  }
  return entry;
}

}  // namespace

ClientListRead ReadClientList(const std::string& text) {
  ClientListRead read;
  const char* errorPos = nullptr;
  JsonItemPtr root(JsonParse(text.c_str(), &errorPos));
  if (!root) {
    read.errorOffset = errorPos ? static_cast<size_t>(errorPos - text.c_str()) : 0;
    return read;
  }
  read.parsed = true;
  if (JsonTypeOf(root.get()) != JsonArray) return read;
  size_t count = 0;
  // Siblings in order: indexing the array from its head for every item
  // would cost the square of its length.
  for (const JsonItem* e = root->child; e; e = e->next, ++count) {
    if (count < kMaxClientListEntries) {
      read.entries.push_back(ReadEntry(e, static_cast<int32_t>(count + 1)));
      read.anyLocked = read.anyLocked || read.entries.back().isLock != 0;
    } else {
      ++read.dropped;
      read.anyLocked = read.anyLocked || Flag(e, "isLock") != 0;
    }
  }
  for (ClientListEntry& entry : read.entries) entry.hasExeclusive = read.anyLocked ? 1 : 0;
  return read;
}
