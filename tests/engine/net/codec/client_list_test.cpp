// The receiver's client list: the cap on the entries kept, their order and
// content, duplicates, and the lock flag of entries past the cap. The
// members' readings (case, types, names) are checked through the session in
// tests/engine/net/session/tv_client_test.cpp.
#include "engine/net/client_list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// count entries; entry i has the id ids(i), the name "S<i>" and isLock set
// when i == lockedAt.
template <typename Ids>
std::string ListText(size_t count, Ids ids, size_t lockedAt = static_cast<size_t>(-1)) {
  std::string text = "[";
  for (size_t i = 0; i < count; ++i) {
    if (i) text += ',';
    text += "{\"client\":" + std::to_string(ids(i)) + ",\"name\":\"S" + std::to_string(i) +
            "\",\"isLock\":" + (i == lockedAt ? "1" : "0") + "}";
  }
  return text + "]";
}

TEST(ClientList, KeepsTheFirstEntriesUpToTheCapInOrderWithTheirDuplicates) {
  // Ids repeat every 700 entries, so the kept part holds duplicates.
  const auto ids = [](size_t i) { return static_cast<uint64_t>(i % 700 + 1); };
  const size_t counts[] = {kMaxClientListEntries - 1, kMaxClientListEntries,
                           kMaxClientListEntries + 1, kMaxClientListEntries + 476};
  for (size_t count : counts) {
    SCOPED_TRACE(count);
    const ClientListRead read = ReadClientList(ListText(count, ids));
    ASSERT_TRUE(read.parsed);
    const size_t kept = count < kMaxClientListEntries ? count : kMaxClientListEntries;
    ASSERT_EQ(kept, read.entries.size());
    EXPECT_EQ(count - kept, read.dropped);
    EXPECT_FALSE(read.anyLocked);
    for (size_t i = 0; i < kept; ++i) {
      const ClientListEntry& entry = read.entries[i];
      ASSERT_EQ(ids(i), entry.clientId) << i;
      ASSERT_EQ(static_cast<int32_t>(i + 1), entry.position) << i;
      ASSERT_EQ(L"S" + std::to_wstring(i), std::wstring(entry.name)) << i;
      ASSERT_EQ(0, entry.hasExeclusive) << i;
    }
  }
}

TEST(ClientList, ALockPastTheCapStillMarksTheRoomExclusive) {
  const auto ids = [](size_t i) { return static_cast<uint64_t>(i + 1); };
  const ClientListRead read =
      ReadClientList(ListText(kMaxClientListEntries + 10, ids, kMaxClientListEntries + 5));
  ASSERT_EQ(kMaxClientListEntries, read.entries.size());
  EXPECT_EQ(10u, read.dropped);
  EXPECT_TRUE(read.anyLocked);
  for (const ClientListEntry& entry : read.entries) {
    EXPECT_EQ(0, entry.isLock);
    ASSERT_EQ(1, entry.hasExeclusive);
  }
}

TEST(ClientList, TextThatIsNotJsonReportsWhereItStopped) {
  const std::string text = R"([{"client":1},{"client":)";
  const ClientListRead read = ReadClientList(text);
  EXPECT_FALSE(read.parsed);
  EXPECT_TRUE(read.entries.empty());
  EXPECT_LE(read.errorOffset, text.size());
  EXPECT_GT(read.errorOffset, 0u);
}

TEST(ClientList, EntriesThatAreNotObjectsCountAsEmptySenders) {
  const ClientListRead read = ReadClientList(R"([0,"x",[1],null,{"client":3}])");
  ASSERT_TRUE(read.parsed);
  ASSERT_EQ(5u, read.entries.size());
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(0u, read.entries[i].clientId) << i;
    EXPECT_EQ(static_cast<int32_t>(i + 1), read.entries[i].position) << i;
  }
  EXPECT_EQ(3u, read.entries[4].clientId);
}

}  // namespace
