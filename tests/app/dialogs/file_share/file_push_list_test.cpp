// The push list: its JSON (read back with the JSON reader), the ids and the
// server table it refills, and its way to a receiver over the network link.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/dialogs/file_push_list.h"
#include "app/dialogs/file_push_server.h"
#include "base/string_util.h"
#include "engine/media/record_manager.h"
#include "engine/net/json_item.h"
#include "engine/net/message_type.h"
#include "tests/app/dialogs/file_share/file_share_test_util.h"
#include "tests/support/fake_receiver.h"

namespace {

FileIdSource Sequence(std::vector<int> values) {
  auto at = std::make_shared<size_t>(0);
  return [values, at] { return values[(*at)++ % values.size()]; };
}

const char* Text(const JsonItem* object, const char* key) {
  return JsonGetStringValue(JsonGetObjectItem(object, key));
}

TEST(FilePushList, ThreeFilesInSelectionOrder) {
  FileIdTable table;
  table.Add("999", L"left over from the last push");
  const std::vector<std::wstring> paths = {L"C:\\stage\\b.pdf", L"C:\\stage\\a.txt", L"C:\\stage\\c d.png"};
  const std::string text = BuildFilePushList(paths, "http://10.0.0.5:8080", &table, Sequence({31, 7, 32767}));
  JsonItemPtr root(JsonParse(text.c_str(), nullptr));
  ASSERT_TRUE(root) << text;
  ASSERT_EQ(JsonTypeOf(root.get()), JsonArray);
  ASSERT_EQ(JsonGetArraySize(root.get()), 3);
  const char* names[] = {"b.pdf", "a.txt", "c d.png"};
  const char* ids[] = {"31", "7", "32767"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    JsonItem* entry = JsonGetArrayItem(root.get(), i);
    EXPECT_STREQ(Text(entry, "fileId"), ids[i]);
    EXPECT_STREQ(Text(entry, "fileType"), "3004");
    EXPECT_STREQ(Text(entry, "fileName"), names[i]);
    EXPECT_STREQ(Text(entry, "url"), "http://10.0.0.5:8080");
    EXPECT_STREQ(Text(entry, "indexver"), "-1");
    // Keys in the receiver's order.
    std::vector<std::string> keys;
    for (JsonItem* member = entry->child; member; member = member->next) keys.push_back(member->key);
    EXPECT_EQ(keys, (std::vector<std::string>{"fileId", "fileType", "fileName", "url", "indexver"}));
  }
  EXPECT_EQ(table.Snapshot(), (std::map<std::string, std::wstring>{
                                  {"31", paths[0]}, {"7", paths[1]}, {"32767", paths[2]}}));
}

// The same id twice would leave one file unreachable: ids are drawn again,
// and a source that keeps repeating still ends with distinct ids.
TEST(FilePushList, IdsAreDistinctWithinOnePush) {
  FileIdTable table;
  const std::vector<std::wstring> paths = {L"x\\1", L"x\\2", L"x\\3", L"x\\4"};
  BuildFilePushList(paths, "http://h:8080", &table, Sequence({5, 5, 9, 5, 9}));
  auto ids = table.Snapshot();
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(ids.count("5"), 1u);
  EXPECT_EQ(ids.count("9"), 1u);
  std::set<std::wstring> files;
  for (auto& entry : ids) files.insert(entry.second);
  EXPECT_EQ(files.size(), 4u);

  FileIdTable big;
  std::vector<std::wstring> many(300, L"y\\f");
  for (size_t i = 0; i < many.size(); ++i) many[i] += std::to_wstring(i);
  BuildFilePushList(many, "http://h:8080", &big, DefaultFileIdSource());
  EXPECT_EQ(big.Size(), 300u);
  for (auto& entry : big.Snapshot()) {
    const int id = std::stoi(entry.first);
    EXPECT_GE(id, 0);
    EXPECT_LE(id, 32767);
  }
}

// Names the ANSI code page cannot hold reach the receiver as they are.
TEST(FilePushList, NamesTravelAsUtf8WithoutLoss) {
  FileIdTable table;
  const std::wstring name = L"\x65e5\x672c\x8a9e \xe9t\xe9.docx";
  const std::string text = BuildFilePushList({L"C:\\s\\" + name}, "http://h:8080", &table, Sequence({1}));
  JsonItemPtr root(JsonParse(text.c_str(), nullptr));
  ASSERT_TRUE(root);
  EXPECT_EQ(nbase::Utf8ToWide(std::string(Text(JsonGetArrayItem(root.get(), 0), "fileName"))), name);
  EXPECT_EQ(table.Find("1"), L"C:\\s\\" + name);
}

// Over the network link the receiver gets the text itself as TYPE_FILE_PUSH,
// without a terminating zero.
TEST(FilePushList, ReachesTheReceiverOverTheNetwork) {
  fstest::WinsockScope winsock;
  fake::FakeReceiver receiver;
  fstest::ReceiverLink link(receiver);
  ASSERT_TRUE(link.Ready());

  FileIdTable table;
  const std::string text = BuildFilePushList({L"C:\\s\\a.txt"}, "http://127.0.0.1:8080", &table, Sequence({12}));
  EXPECT_GE(SendFilePushList(text), 0);
  auto message = receiver.WaitForMessage(TYPE_FILE_PUSH, 10000);
  ASSERT_TRUE(message);
  EXPECT_EQ(std::string(message->payload.begin(), message->payload.end()), text);

}

}  // namespace
