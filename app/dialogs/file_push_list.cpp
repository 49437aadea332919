#include "app/dialogs/file_push_list.h"

#include <chrono>
#include <memory>
#include <random>
#include <set>

#include "app/dialogs/file_push_server.h"
#include "base/log.h"
#include "base/string_util.h"
#include "engine/media/record_manager.h"
#include "engine/net/json_item.h"
#include "engine/net/message_type.h"

FileIdSource DefaultFileIdSource() {
  // Seeded from the OS and the clock, so pushes in the same second differ
  // and ids are not a function of the time alone.
  std::random_device device;
  auto seed = static_cast<uint64_t>(device()) ^
              static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  auto engine = std::make_shared<std::mt19937>(static_cast<uint32_t>(seed ^ (seed >> 32)));
  return [engine] { return std::uniform_int_distribution<int>(0, kFilePushMaxId)(*engine); };
}

std::string BuildFilePushList(const std::vector<std::wstring>& paths, const std::string& baseUrl,
                              FileIdTable* table, const FileIdSource& draw) {
  table->Clear();
  JsonItemPtr list(JsonCreateArray());
  std::set<int> used;
  for (const std::wstring& path : paths) {
    if (used.size() > static_cast<size_t>(kFilePushMaxId)) break;
    int id = -1;
    // Every fresh id is still free with probability >= 1/32768, and a
    // sequential scan finishes the draw when the source keeps repeating.
    for (int tries = 0; tries < 64; ++tries) {
      int candidate = draw();
      if (candidate >= 0 && candidate <= kFilePushMaxId && !used.count(candidate)) {
        id = candidate;
        break;
      }
    }
    for (int candidate = 0; id < 0 && candidate <= kFilePushMaxId; ++candidate) {
      if (!used.count(candidate)) id = candidate;
    }
    used.insert(id);
    const std::string idText = std::to_string(id);
    const size_t slash = path.find_last_of(L'\\');
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);

    JsonItem* entry = JsonCreateObject();
    JsonAddItemToObject(entry, "fileId", JsonCreateString(idText.c_str()));
    JsonAddItemToObject(entry, "fileType", JsonCreateString("3004"));
    JsonAddItemToObject(entry, "fileName", JsonCreateString(nbase::WideToUtf8(name).c_str()));
    JsonAddItemToObject(entry, "url", JsonCreateString(baseUrl.c_str()));
    JsonAddItemToObject(entry, "indexver", JsonCreateString("-1"));
    JsonAddItemToArray(list.get(), entry);
    table->Add(idText, path);
  }
  std::string text;
  if (!JsonPrintTo(list.get(), true, &text)) {
    LogPrintf("push list could not be printed\n");
    return std::string();
  }
  return text;
}

int SendFilePushList(const std::string& listText) {
  LogPrintf("push list: %s\n", listText.c_str());
  return recordManager.SendTVMessage(TYPE_FILE_PUSH, listText.data(), static_cast<int32_t>(listText.size()));
}
