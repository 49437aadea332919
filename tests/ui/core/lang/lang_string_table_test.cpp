#include "ui/core/lang_string_table.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>
#include <string>

#include "base/app_config.h"
#include "base/daily_log.h"

namespace {

// Writes |bytes| exactly (no newline translation) to a fresh temporary file.
class FixtureFile {
 public:
  explicit FixtureFile(const std::string& bytes) {
    wchar_t dir[MAX_PATH];
    wchar_t name[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    GetTempFileNameW(dir, L"vzl", 0, name);
    mPath = name;
    HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (file != INVALID_HANDLE_VALUE) {
      if (!bytes.empty()) WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
      CloseHandle(file);
    }
    EXPECT_EQ(written, bytes.size());
  }
  ~FixtureFile() { DeleteFileW(mPath.c_str()); }
  const std::wstring& Path() const { return mPath; }

 private:
  std::wstring mPath;
};

// The same bytes through both loaders must give the same table.
void LoadBothWays(const std::string& bytes, ui::LangStringTable* fromFile, ui::LangStringTable* fromMemory) {
  FixtureFile file(bytes);
  ASSERT_TRUE(fromFile->LoadFromFile(file.Path()));
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
  ASSERT_NE(block, nullptr);
  void* data = GlobalLock(block);
  memcpy(data, bytes.data(), bytes.size());
  GlobalUnlock(block);
  if (bytes.empty()) {
    GlobalFree(block);
    block = GlobalAlloc(GMEM_MOVEABLE, 0);
  }
  fromMemory->Clear();
  EXPECT_TRUE(fromMemory->LoadFromMemory(block));
  GlobalFree(block);
}

struct Entry {
  const wchar_t* id;
  const wchar_t* text;  // null: no entry
};

void ExpectEntries(const ui::LangStringTable& table, const std::initializer_list<Entry>& entries) {
  for (const Entry& e : entries) {
    SCOPED_TRACE(testing::Message() << "id " << std::wstring(e.id).size());
    std::wstring raw;
    if (e.text) {
      ASSERT_TRUE(table.GetRaw(e.id, &raw));
      EXPECT_EQ(raw, e.text);
    } else {
      EXPECT_FALSE(table.GetRaw(e.id, &raw));
    }
  }
}

TEST(LangStringTable, ReadsEntriesCommentsAndMalformedLines) {
  const std::string bytes =
      ";\xE9\x80\x9A\xE7\x94\xA8\r\n"                     // ;通用 (a comment)
      "STRID_1080 =1080P\r\n"
      "STRING_TITLE                    = Vazedu\r\n"
      "STRID_ZADE_INSTALLED_TIP = ZADE driver installed. Enjoy ZADE features.\t  \r\n"
      "STRID_ZADE_ UNSUPPORTED = Unsupported\n"
      ";a = b\n"
      "X;Y = comment in the id\n"
      "A = b = c\n"
      "B==b\n"
      "NOEQUALS\n"
      "C =\n"
      "= text only\n"
      "   \t \r\n"
      "DUP = first\n"
      "DUP = second\n"
      "ESC = one\\ntwo\\r\\nthree\n"
      "UTF = \xE6\x8A\x95\xE5\xB1\x8F\n"                  // 投屏
      "KEEP\x1E = low control kept\x1F\n"
      "LAST = no newline at the end";
  ui::LangStringTable fromFile, fromMemory;
  LoadBothWays(bytes, &fromFile, &fromMemory);
  for (const ui::LangStringTable* table : {&fromFile, &fromMemory}) {
    ExpectEntries(*table, {
                              {L"STRID_1080", L"1080P"},
                              {L"STRING_TITLE", L"Vazedu"},
                              {L"STRID_ZADE_INSTALLED_TIP", L"ZADE driver installed. Enjoy ZADE features."},
                              {L"STRID_ZADE_ UNSUPPORTED", L"Unsupported"},
                              {L";a", nullptr},
                              {L"X;Y", nullptr},
                              {L"A", nullptr},
                              {L"B", L"b"},
                              {L"NOEQUALS", nullptr},
                              {L"C", nullptr},
                              {L"DUP", L"second"},
                              {L"ESC", L"one\\ntwo\\r\\nthree"},
                              {L"UTF", L"\u6295\u5C4F"},
                              {L"KEEP\x1E", L"low control kept\x1F"},
                              {L"LAST", L"no newline at the end"},
                          });
    EXPECT_EQ(table->Size(), 10u);
    EXPECT_EQ(table->GetString(L"ESC"), L"one\ntwo\r\nthree");
    EXPECT_EQ(table->GetString(L"STRID_1080"), L"1080P");
  }
}

TEST(LangStringTable, ByteOrderMarkStaysInFrontOfTheFirstLine) {
  const std::string withComment = "\xEF\xBB\xBF;comment\nK = v\n";
  const std::string withKey = "\xEF\xBB\xBFK = v\n";
  ui::LangStringTable fromFile, fromMemory;
  LoadBothWays(withComment, &fromFile, &fromMemory);
  EXPECT_EQ(fromFile.GetString(L"K"), L"v");
  EXPECT_EQ(fromMemory.GetString(L"K"), L"v");
  EXPECT_EQ(fromFile.Size(), 1u);

  LoadBothWays(withKey, &fromFile, &fromMemory);
  for (const ui::LangStringTable* table : {&fromFile, &fromMemory}) {
    EXPECT_EQ(table->GetString(L"K"), L"");
    EXPECT_EQ(table->GetString(L"\uFEFFK"), L"v");
  }
}

// Captures the log helpers' lines for one test.
class LogCapture {
 public:
  LogCapture() : mSaved(nbase::GetAppLogger()), mSavedSwitch(AppConfig.logSwitch) {
    nbase::SetAppLogger(nbase::MakeAppLogger(std::make_shared<spdlog::sinks::ostream_sink_mt>(mStream)));
    AppConfig.logSwitch = 1;
  }
  ~LogCapture() {
    AppConfig.logSwitch = mSavedSwitch;
    nbase::SetAppLogger(mSaved);
  }
  std::string Text() {
    nbase::GetAppLogger()->flush();
    return mStream.str();
  }

 private:
  std::ostringstream mStream;
  std::shared_ptr<spdlog::logger> mSaved;
  uint8_t mSavedSwitch;
};

TEST(LangStringTable, MissingIdsGiveEmptyTextAndALogLine) {
  ui::LangStringTable fromFile, fromMemory;
  LoadBothWays("A = a\n", &fromFile, &fromMemory);
  LogCapture log;
  EXPECT_EQ(fromFile.GetString(L"STRID_NOT_THERE"), L"");
  EXPECT_NE(log.Text().find("STRID_NOT_THERE"), std::string::npos) << log.Text();
  const size_t before = log.Text().size();
  EXPECT_EQ(fromFile.GetString(L""), L"");  // silently
  EXPECT_EQ(fromFile.GetString(L"A"), L"a");
  EXPECT_EQ(log.Text().size(), before);
  EXPECT_EQ(fromFile.Size(), 1u);  // lookups never insert
}

TEST(LangStringTable, MissingFileLeavesTheTableEmpty) {
  ui::LangStringTable table;
  FixtureFile file("A = a\n");
  ASSERT_TRUE(table.LoadFromFile(file.Path()));
  EXPECT_EQ(table.Size(), 1u);
  EXPECT_FALSE(table.LoadFromFile(L"Z:\\no\\such\\folder\\gdstrings.ini"));
  EXPECT_EQ(table.Size(), 0u);
}

TEST(LangStringTable, FileLoadReplacesMemoryLoadAdds) {
  ui::LangStringTable table;
  FixtureFile first("A = a\n");
  FixtureFile second("B = b\n");
  ASSERT_TRUE(table.LoadFromFile(first.Path()));
  ASSERT_TRUE(table.LoadFromFile(second.Path()));
  EXPECT_EQ(table.GetString(L"A"), L"");
  EXPECT_EQ(table.GetString(L"B"), L"b");
  table.LoadFromBytes("C = c", 5);
  EXPECT_EQ(table.GetString(L"B"), L"b");
  EXPECT_EQ(table.GetString(L"C"), L"c");
}

TEST(LangStringTable, NulByteEndsALineInMemory) {
  ui::LangStringTable table;
  const char bytes[] = "A = a\0B = b";
  table.LoadFromBytes(bytes, sizeof(bytes) - 1);
  EXPECT_EQ(table.GetString(L"A"), L"a");
  EXPECT_EQ(table.GetString(L"B"), L"b");
}

TEST(LangStringTable, ReplacedCharactersChangeInEveryTextAndNowhereElse) {
  ui::LangStringTable table;
  const std::string lines = "Q = \xE2\x80\x9C" "a\xE2\x80\x9D b\nP = plain\n";
  table.LoadFromBytes(lines.data(), lines.size());
  table.ReplaceCharacters({{L'\u201C', L'<'}, {L'\u201D', L'>'}});
  EXPECT_EQ(table.GetString(L"Q"), L"<a> b");
  EXPECT_EQ(table.GetString(L"P"), L"plain");
}

TEST(LangStringTable, LongLinesAreReadInPieces) {
  // A 5000-byte line: the first 4095 bytes form one line, the rest another.
  std::string longText(5000 - 4, 'x');
  std::string bytes = "L = " + longText + "\nTAIL = t\n";
  FixtureFile file(bytes);
  ui::LangStringTable table;
  ASSERT_TRUE(table.LoadFromFile(file.Path()));
  std::wstring raw;
  ASSERT_TRUE(table.GetRaw(L"L", &raw));
  EXPECT_EQ(raw.size(), 4095u - 4u);
  EXPECT_EQ(table.GetString(L"TAIL"), L"t");
  EXPECT_EQ(table.Size(), 2u);
}

TEST(LangStringTable, InstanceIsOneTable) {
  EXPECT_EQ(&ui::LangStringTable::Instance(), &ui::LangStringTable::Instance());
}

}  // namespace
