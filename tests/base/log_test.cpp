#include "base/log.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "base/app_config.h"
#include "base/daily_log.h"
#include "base/string_util.h"

namespace {

// Keeps every line the logger hands it.
class CaptureSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> guard(mutex_);
    return mLines;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    mLines.emplace_back(msg.payload.data(), msg.payload.size());
    mLevels.push_back(msg.level);
    mNames.emplace_back(msg.logger_name.data(), msg.logger_name.size());
  }
  void flush_() override {}

 public:
  std::vector<spdlog::level::level_enum> mLevels;
  std::vector<std::string> mNames;

 private:
  std::vector<std::string> mLines;
};

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mSavedSwitch = AppConfig.logSwitch;
    mSavedLogger = nbase::GetAppLogger();
    nbase::SetAppLogger(nbase::MakeAppLogger(sink));
    AppConfig.logSwitch = 1;
  }
  void TearDown() override {
    AppConfig.logSwitch = mSavedSwitch;
    nbase::SetAppLogger(mSavedLogger);
  }

  std::shared_ptr<CaptureSink> sink = std::make_shared<CaptureSink>();

 private:
  uint8_t mSavedSwitch = 0;
  std::shared_ptr<spdlog::logger> mSavedLogger;
};

TEST_F(LogTest, SwitchedOffNothingIsFormattedOrWritten) {
  AppConfig.logSwitch = 0;
  // Formatting either would read through an invalid pointer.
  const char* bad = reinterpret_cast<const char*>(1);
  const wchar_t* badWide = reinterpret_cast<const wchar_t*>(1);
  LogPrintf("%s", bad);
  LogPrintfW(L"%s", badWide);
  EXPECT_TRUE(sink->Lines().empty());
}

TEST_F(LogTest, LinesGoToTheLoggerAtInformationLevel) {
  LogPrintf("func:%s,line:%d,hello\n", "Form::OnClick", 42);
  ASSERT_EQ(1u, sink->Lines().size());
  EXPECT_EQ("func:Form::OnClick,line:42,hello\n", sink->Lines()[0]);
  EXPECT_EQ(spdlog::level::info, sink->mLevels[0]);
  EXPECT_EQ("daily_logger", sink->mNames[0]);
}

TEST_F(LogTest, WithoutALoggerNothingHappens) {
  nbase::SetAppLogger(nullptr);
  LogPrintf("before the main form %d\n", 1);
  LogPrintfW(L"before the main form %d\n", 1);
  EXPECT_TRUE(sink->Lines().empty());
}

TEST_F(LogTest, LongLinesAreCutAt4095Characters) {
  std::string narrow(5000, 'n');
  LogPrintf("%s", narrow.c_str());
  std::wstring wide(5000, L'w');
  LogPrintfW(L"%s", wide.c_str());
  auto lines = sink->Lines();
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ(std::string(4095, 'n'), lines[0]);
  EXPECT_EQ(std::string(4095, 'w'), lines[1]);
}

TEST_F(LogTest, FormattedTextIsNeverReadAsAFormatAgain) {
  LogPrintf("%s", "100% {} {:d} %d");
  LogPrintfW(L"%s", L"50% {}");
  auto lines = sink->Lines();
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("100% {} {:d} %d", lines[0]);
  EXPECT_EQ("50% {}", lines[1]);
}

TEST_F(LogTest, WideLinesAreConvertedToTheAnsiCodePage) {
  LogPrintfW(L"caf\u00e9 %s=%d\n", L"x", 5);
  ASSERT_EQ(1u, sink->Lines().size());
  EXPECT_EQ(nbase::WideToMultiByte(L"caf\u00e9 x=5\n", CP_ACP), sink->Lines()[0]);
}

TEST_F(LogTest, ShortWideLinesAreKeptAndEmptyOnesDropped) {
  LogPrintfW(L"ab\n");
  LogPrintfW(L"x");
  LogPrintfW(L"");
  LogPrintfW(L"%s", L"");
  auto lines = sink->Lines();
  EXPECT_EQ((std::vector<std::string>{"ab\n", "x"}), lines);
}

TEST_F(LogTest, NarrowStringArgumentInAWideFormatUsesCapitalS) {
  LogPrintfW(L"%S|%s", "narrow", L"wide");
  ASSERT_EQ(1u, sink->Lines().size());
  EXPECT_EQ("narrow|wide", sink->Lines()[0]);
}

// A fresh folder under the temporary folder, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH];
    ::GetTempPathW(MAX_PATH, base);
    mPath = std::wstring(base) + L"vz_log_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
            std::to_wstring(::GetTickCount64());
    ::CreateDirectoryW(mPath.c_str(), nullptr);
  }
  ~TempFolder() {
    for (const std::wstring& file : Files()) ::DeleteFileW((mPath + L"\\" + file).c_str());
    ::RemoveDirectoryW(mPath.c_str());
  }
  std::vector<std::wstring> Files() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((mPath + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return names;
  }
  std::vector<std::string> ReadLines(const std::wstring& file) const {
    std::ifstream in((mPath + L"\\" + file).c_str(), std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
  const std::wstring& path() const { return mPath; }

 private:
  std::wstring mPath;
};

TEST_F(LogTest, DailyLoggerWritesDatedLogFileInTheFolder) {
  TempFolder folder;
  ASSERT_TRUE(nbase::CreateDailyLogger(folder.path()));
  LogPrintf("first line\n");
  LogPrintfW(L"second line %d\n", 2);
  nbase::SetAppLogger(nullptr);  // closes the file

  auto files = folder.Files();
  ASSERT_EQ(1u, files.size());
  // The daily file is log.txt with the date put before the extension.
  EXPECT_TRUE(std::regex_match(nbase::WideToUtf8(files[0]),
                               std::regex(R"(log_\d{4}-\d{2}-\d{2}\.txt)")))
      << nbase::WideToUtf8(files[0]);
  auto lines = folder.ReadLines(files[0]);
  std::vector<std::string> texts;
  for (const std::string& line : lines) {
    if (!line.empty()) texts.push_back(line);
  }
  ASSERT_EQ(2u, texts.size());
  const std::regex pattern(
      R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] \[daily_logger\] \[info\] (.*))");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(texts[0], match, pattern)) << texts[0];
  EXPECT_EQ("first line", match[1].str());
  ASSERT_TRUE(std::regex_match(texts[1], match, pattern)) << texts[1];
  EXPECT_EQ("second line 2", match[1].str());
}

TEST_F(LogTest, FailedDailyLoggerKeepsThePreviousOne) {
  TempFolder folder;
  // A file stands where the log folder would have to be.
  const std::wstring blocker = folder.path() + L"\\blocker";
  HANDLE file = ::CreateFileW(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  ::CloseHandle(file);
  auto before = nbase::GetAppLogger();
  EXPECT_FALSE(nbase::CreateDailyLogger(blocker + L"\\logs"));
  EXPECT_EQ(before, nbase::GetAppLogger());
}

TEST_F(LogTest, ConcurrentWritersEachProduceWholeLines) {
  TempFolder folder;
  ASSERT_TRUE(nbase::CreateDailyLogger(folder.path()));
  constexpr int kThreads = 4;
  constexpr int kLinesEach = 200;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t]() {
      std::string payload(100 + t * 50, static_cast<char>('a' + t));
      for (int i = 0; i < kLinesEach; ++i) {
        if (i % 2) {
          LogPrintf("writer=%d line=%d %s\n", t, i, payload.c_str());
        } else {
          LogPrintfW(L"writer=%d line=%d %S\n", t, i, payload.c_str());
        }
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  nbase::SetAppLogger(nullptr);

  auto files = folder.Files();
  ASSERT_EQ(1u, files.size());
  const std::regex pattern(
      R"(\[[^\]]+\] \[daily_logger\] \[info\] writer=(\d) line=(\d+) ([a-z]+))");
  std::vector<std::vector<bool>> seen(kThreads, std::vector<bool>(kLinesEach, false));
  int count = 0;
  for (const std::string& line : folder.ReadLines(files[0])) {
    if (line.empty()) continue;
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, pattern)) << line;
    int t = std::stoi(match[1].str());
    int i = std::stoi(match[2].str());
    ASSERT_LT(t, kThreads);
    ASSERT_LT(i, kLinesEach);
    EXPECT_EQ(std::string(100 + t * 50, static_cast<char>('a' + t)), match[3].str());
    EXPECT_FALSE(seen[t][i]);
    seen[t][i] = true;
    ++count;
  }
  EXPECT_EQ(kThreads * kLinesEach, count);
}

}  // namespace
