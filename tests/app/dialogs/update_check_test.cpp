// The update road against a loopback server: version packing and the
// reply, the WinINet transport, the check with its cache, the download with
// its digest check, the installation up to the command it would run, and
// that command run for real against a stand-in program.
#include <winsock2.h>
#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/dialogs/http_lib.h"
#include "app/dialogs/update_check.h"
#include "base/app_config.h"
#include "tests/app/dialogs/dialogs_test_support.h"
#include "tests/app/dialogs/update_test_support.h"

namespace {

using dialogs_test::PumpUntil;
using dialogs_test::StateRecorder;
using dialogs_test::TempFolder;
using dialogs_test::UpdateServer;
using dialogs_test::WriteZip;
using PackageMode = dialogs_test::UpdateServer::PackageMode;

constexpr uint32_t kRunning = 0x02040216;  // 2.4.2.22
std::atomic<uint32_t> g_tick{5000000};

std::string ReadFile(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The process-wide record, back to "nothing known" once no thread of an
// earlier test still runs.
HUpdateCheck* FreshRecord() {
  if (!g_UpdateCheckptr) g_UpdateCheckptr = new HUpdateCheck();
  HUpdateCheck* check = g_UpdateCheckptr;
  PumpUntil([check]() { return !check->checkRunning && !check->downloadRunning; }, 30000);
  check->state = HUpdateCheck::Cancelled;
  check->currentVersion = kRunning;
  check->window = nullptr;
  check->message = 0;
  check->newVersion = 0;
  {
    std::lock_guard<std::mutex> guard(check->lock);
    check->sha1.clear();
    check->url.clear();
  }
  check->lastCheckTick = 0;
  check->progress = 0;
  g_updateCancelled = 0;
  return check;
}

class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UpdateHooks hooks;
    hooks.tick = []() { return g_tick.load(); };
    hooks.fileVersion = []() { return kRunning; };
    SetUpdateHooks(hooks);
    mCheck = FreshRecord();
    AppConfig.updateUrl = mServer.Url("/zedizora/getversion?app_id=zuvezezar&apptype=windows");
  }
  void TearDown() override {
    FreshRecord();
    SetUpdateHooks(UpdateHooks());
  }
  // Registers the recorder the way the about dialog registers itself.
  void StartCheck() { HUpdateCheck::StartCheck(mRecorder.hwnd()); }

  UpdateServer mServer;
  StateRecorder mRecorder;
  HUpdateCheck* mCheck = nullptr;
};

TEST(UpdateVersion, PacksAndFormatsVersionTexts) {
  const struct {
    const char* text;
    uint32_t packed;
  } cases[] = {
      {"2.4.2.23", 0x02040217u}, {"3.1", 0x03010000u}, {"1.2.3.4.5", 0x01020304u},
      {"1.300.0.0", 0x012C0000u}, {"", 0u}, {"7", 0x07000000u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PackVersionText(c.text), c.packed);
  }
  EXPECT_EQ(FormatVersionNumber(0x02040217u), L"2.4.2.23");
  EXPECT_EQ(FormatVersionNumber(0xFF000001u), L"255.0.0.1");
}

TEST(UpdateVersion, ReadsTheReplyWhenItsCodeIsZero) {
  const struct {
    const char* name;
    std::string json;
    bool accepted;
    uint32_t version;
    std::string url;
  } cases[] = {
      {"plain", R"({"code":0,"version_name":"x","version":"2.4.2.23","sha1":"ab","url":"http://h/p.zip"})",
       true, 0x02040217u, "http://h/p.zip"},
      {"other letter cases", R"({"Code":0,"VERSION":"3.1","URL":"u"})", true, 0x03010000u, "u"},
      {"no version", R"({"code":0,"url":"u"})", true, 0u, "u"},
      {"code 1", R"({"code":1,"version":"9.9.9.9"})", false, 0u, ""},
      {"no code", R"({"version":"9.9.9.9"})", false, 0u, ""},
      {"not JSON", "<html>error</html>", false, 0u, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VersionReply reply;
    EXPECT_EQ(ParseVersionReply(c.json, &reply), c.accepted);
    EXPECT_EQ(reply.version, c.version);
    EXPECT_EQ(reply.url, c.url);
  }
}

TEST(UpdateVersion, CommandTextOfTheReplacement) {
  // The old program is kept as a copy until the new files are in place;
  // after the wait every step runs only when the one before succeeded.
  // No AutoRun command of the registry runs first ("/d").
  EXPECT_EQ(UpdateCommandParameters(L"C:\\Apps\\Vazedu\\Vazedu.exe", L"C:\\Work\\Vazedu_2.4\\", L"Vazedu.exe", true),
            L"/d /c del /q /f \"C:\\Apps\\Vazedu\\Vazedu.exe.old\" 2>nul & "
            L"if not exist \"C:\\Apps\\Vazedu\\Vazedu.exe.old\" "
            L"(copy /y /b \"C:\\Apps\\Vazedu\\Vazedu.exe\" \"C:\\Apps\\Vazedu\\Vazedu.exe.old\" >nul & "
            L"if exist \"C:\\Apps\\Vazedu\\Vazedu.exe.old\" (for /l %i in (1,1,60) do "
            L"(del /q \"C:\\Apps\\Vazedu\\Vazedu.exe\" 2>nul & "
            L"if exist \"C:\\Apps\\Vazedu\\Vazedu.exe\" ping -n 2 127.0.0.1 >nul) & "
            L"if exist \"C:\\Apps\\Vazedu\\Vazedu.exe\" (del /q \"C:\\Apps\\Vazedu\\Vazedu.exe.old\") else "
            L"(xcopy /y /q \"C:\\Work\\Vazedu_2.4\\*\" \"C:\\Apps\\Vazedu\\\" >nul & if errorlevel 1 "
            L"(move /y \"C:\\Apps\\Vazedu\\Vazedu.exe.old\" \"C:\\Apps\\Vazedu\\Vazedu.exe\" >nul & "
            L"start \"\" \"C:\\Apps\\Vazedu\\Vazedu.exe\") else (del /q \"C:\\Apps\\Vazedu\\Vazedu.exe.old\" & "
            L"rd /q /s \"C:\\Work\\Vazedu_2.4\\\" & if not exist \"C:\\Work\\Vazedu_2.4\\\" "
            L"(start \"\" \"C:\\Apps\\Vazedu\\Vazedu.exe\")))))");
  // A program the user renamed: the new one takes that name before it
  // starts, by a move, or by a copy where the folder held the package's
  // name as well (both names stay).
  for (const bool both : {false, true}) {
    EXPECT_NE(UpdateCommandParameters(L"C:\\Apps\\VazeduSOFT.exe", L"C:\\Work\\Vazedu_2.4\\", L"Vazedu.exe", both)
                  .find(std::wstring(both ? L"(copy /y /b " : L"(move /y ") +
                        L"\"C:\\Apps\\Vazedu.exe\" \"C:\\Apps\\VazeduSOFT.exe\" >nul & "
                        L"if exist \"C:\\Apps\\VazeduSOFT.exe\" (start \"\" \"C:\\Apps\\VazeduSOFT.exe\") "
                        L"else (start \"\" \"C:\\Apps\\Vazedu.exe\"))))))"),
              std::wstring::npos)
        << both;
  }
  for (const wchar_t* bad : {L"my pkg\\", L"a&b.exe", L"x|y", L"%temp%", L"q\"", L"(x)"}) {
    EXPECT_FALSE(IsPlainCommandName(bad)) << bad;
  }
  EXPECT_TRUE(IsPlainCommandName(L"Vazedu_2.4.2.23\\"));
}

// The folder the script removes with everything in it.
TEST(UpdateVersion, TheScriptRemovesOnlyAFolderOfOnePlainName) {
  const struct {
    const wchar_t* folder;
    bool accepted;
  } kCases[] = {
      {L"C:\\Work\\Vazedu_2.4.2.23\\", true},
      {L"D:\\a\\b\\pkg\\", true},
      {L"C:\\Work\\..\\", false},
      {L"C:\\Work\\.\\", false},
      {L"C:\\Work\\...\\", false},
      {L"C:\\Work\\pkg.\\", false},
      {L"C:\\", false},
      {L"C:\\\\", false},
      {L"C:\\Work\\pkg", false},             // no trailing separator
      {L"Work\\pkg\\", false},               // not absolute
      {L"\\\\server\\share\\pkg\\", false},
      {L"C:\\Work\\pkg/..\\", false},
      {L"C:\\Work\\my pkg\\", false},
      {L"C:\\Work\\100%\\", false},
      {L"C:\\Work\\con\\", false},
      {L"", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.folder);
    const std::wstring text = UpdateCommandParameters(L"C:\\Apps\\Vazedu.exe", c.folder, L"Vazedu.exe", true);
    EXPECT_EQ(c.accepted, !text.empty());
    if (c.accepted) {
      EXPECT_NE(text.find(L"rd /q /s \"" + std::wstring(c.folder) + L"\""), std::wstring::npos);
    }
  }
}

TEST(UpdateVersion, PlainFolderNames) {
  const struct {
    const wchar_t* name;
    bool plain;
  } kCases[] = {
      {L"Vazedu_2.4.2.23", true}, {L"pkg", true},    {L"a.b", true},     {L"LPT", true},
      {L"CONFIG", true},          {L"", false},      {L".", false},      {L"..", false},
      {L"...", false},            {L"pkg.", false},  {L"pkg ", false},   {L"C:", false},
      {L"C:pkg", false},          {L"a\\b", false},  {L"a/b", false},    {L"\\", false},
      {L"/", false},              {L"pkg\\", false}, {L"a*", false},     {L"a?", false},
      {L"a b", false},            {L"a&b", false},   {L"%x%", false},    {L"a\tb", false},
      {L"CON", false},            {L"nul", false},   {L"aux.txt", false}, {L"COM1", false},
      {L"lpt9.log", false},       {L"x\x01", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "\"" << c.name << "\"");
    EXPECT_EQ(c.plain, IsPlainFolderName(c.name));
  }
}

// Transport ------------------------------------------------------------------------

TEST_F(UpdateTest, TransportReportsEveryStepAndKeepsTheBody) {
  const std::string package(300000, 'p');
  for (PackageMode mode : {PackageMode::kWithLength, PackageMode::kWithoutLength}) {
    SCOPED_TRACE(static_cast<int>(mode));
    mServer.SetPackage(package, mode);
    HttpLib http;
    std::vector<std::pair<int, int>> reports;
    http.SetProgressCallback([&reports](HttpLib*, int state, int value) {
      reports.emplace_back(state, value);
    });
    EXPECT_TRUE(http.Download(mServer.Url("/pkg/Vazedu.zip")));
    EXPECT_EQ(http.GetState(), HttpLib::kComplete);
    EXPECT_EQ(http.Body(), package);
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front(), std::make_pair(0, 0));
    EXPECT_EQ(reports.back(), std::make_pair(6, 0));
    const std::pair<int, int> lastProgress = reports[reports.size() - 2];
    EXPECT_EQ(lastProgress.first, 4);
    // Without a length the progress is unknown (-1) throughout.
    EXPECT_EQ(lastProgress.second, mode == PackageMode::kWithLength ? 10000 : -1);
  }
}

TEST_F(UpdateTest, TransportFailsOnErrorPagesCutBodiesAndAMissingServer) {
  mServer.SetPackage(std::string(200000, 'q'), PackageMode::kMissing);
  HttpLib http;
  EXPECT_FALSE(http.Download(mServer.Url("/pkg/Vazedu.zip")));
  EXPECT_EQ(http.GetState(), HttpLib::kFailed);

  mServer.SetPackage(std::string(200000, 'q'), PackageMode::kTruncated);
  EXPECT_FALSE(http.Download(mServer.Url("/pkg/Vazedu.zip")));
  EXPECT_EQ(http.GetState(), HttpLib::kFailed);
  EXPECT_LT(http.GetReceived(), 200000u);

  // Nothing listens there: the transfer never starts.
  std::wstring closed;
  {
    UpdateServer gone;
    closed = gone.Url("/pkg/Vazedu.zip");
  }
  std::vector<int> states;
  http.SetProgressCallback([&states](HttpLib*, int state, int) { states.push_back(state); });
  EXPECT_FALSE(http.Download(closed));
  EXPECT_EQ(states, (std::vector<int>{0, 0}));
}

TEST_F(UpdateTest, TransportIntoAFileAndAFileThatCannotBeMade) {
  TempFolder folder;
  mServer.SetPackage("package bytes", PackageMode::kWithLength);
  HttpLib http;
  http.SetTargetPath(folder.path() + L"out.zip");
  EXPECT_TRUE(http.Download(mServer.Url("/pkg/Vazedu.zip")));
  EXPECT_EQ(ReadFile(folder.path() + L"out.zip"), "package bytes");
  EXPECT_TRUE(http.Body().empty());

  int reports = 0;
  http.SetTargetPath(folder.path() + L"no\\such\\folder\\out.zip");
  http.SetProgressCallback([&reports](HttpLib*, int, int) { ++reports; });
  EXPECT_FALSE(http.Download(mServer.Url("/pkg/Vazedu.zip")));
  EXPECT_EQ(reports, 0);
}

// Check ------------------------------------------------------------------------------

TEST_F(UpdateTest, CheckAsksWithTheProgramsIdentityAndReportsANewerVersion) {
  mServer.SetReply(R"({"code":0,"version_name":"2.4.2","version":"2.4.2.23","sha1":"AB12","url":"http://h/p.zip"})");
  StartCheck();
  ASSERT_TRUE(mRecorder.WaitFor(HUpdateCheck::NeedDownload));
  const auto posts = mRecorder.Posts();
  EXPECT_EQ(posts.front(), std::make_pair(1, LPARAM{0}));
  EXPECT_EQ(posts.back(), std::make_pair(3, LPARAM{0x02040217}));
  EXPECT_EQ(mServer.LastQuery("app_id"), "zuvezezar");
  EXPECT_EQ(mServer.LastQuery("apptype"), "windows");
  EXPECT_EQ(mCheck->newVersion.load(), 0x02040217u);
  EXPECT_EQ(mCheck->Url(), "http://h/p.zip");
  EXPECT_EQ(mCheck->Sha1(), "AB12");
}

TEST_F(UpdateTest, CheckResultFollowsTheReply) {
  const struct {
    const char* name;
    std::string reply;
    int state;
  } cases[] = {
      {"same version", R"({"code":0,"version":"2.4.2.22"})", HUpdateCheck::Newest},
      {"older", R"({"code":0,"version":"2.4.1.99"})", HUpdateCheck::Newest},
      {"newer", R"({"code":0,"version":"2.5"})", HUpdateCheck::NeedDownload},
      {"code 1 keeps the newer one", R"({"code":1,"version":"1.0"})", HUpdateCheck::NeedDownload},
      {"not JSON keeps it too", "oops", HUpdateCheck::NeedDownload},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mServer.SetReply(c.reply);
    mRecorder.Clear();
    g_tick += HUpdateCheck::kCacheMs + 1;  // past the cache
    StartCheck();
    ASSERT_TRUE(PumpUntil([this]() {
      const auto posts = mRecorder.Posts();
      return !posts.empty() && posts.back().first != HUpdateCheck::Checking;
    }, 20000));
    EXPECT_EQ(mRecorder.Posts().back().first, c.state);
  }
}

TEST_F(UpdateTest, UnreachableServerCountsAsNoNewerVersion) {
  {
    UpdateServer gone;
    AppConfig.updateUrl = gone.Url("/zedizora/getversion");
  }
  StartCheck();
  EXPECT_TRUE(mRecorder.WaitFor(HUpdateCheck::Newest));
}

TEST_F(UpdateTest, CachedResultIsRepostedWithinTheHour) {
  mServer.SetReply(R"({"code":0,"version":"2.4.2.23"})");
  StartCheck();
  ASSERT_TRUE(mRecorder.WaitFor(HUpdateCheck::NeedDownload));
  ASSERT_TRUE(PumpUntil([this]() { return !mCheck->checkRunning; }));
  EXPECT_EQ(mServer.VersionRequests(), 1);

  mRecorder.Clear();
  g_tick += HUpdateCheck::kCacheMs;  // exactly one hour: still cached
  StartCheck();
  ASSERT_TRUE(mRecorder.WaitFor(HUpdateCheck::NeedDownload));
  EXPECT_EQ(mRecorder.Posts().front(), std::make_pair(3, LPARAM{0x02040217}));
  EXPECT_EQ(mServer.VersionRequests(), 1);

  // A running download survives the hour.
  mCheck->state = HUpdateCheck::Downloading;
  mRecorder.Clear();
  g_tick += HUpdateCheck::kCacheMs + 1;
  StartCheck();
  ASSERT_TRUE(mRecorder.WaitFor(HUpdateCheck::Downloading));
  EXPECT_EQ(mServer.VersionRequests(), 1);

  // Anything else older than an hour is checked again.
  mCheck->state = HUpdateCheck::Newest;
  mRecorder.Clear();
  StartCheck();
  ASSERT_TRUE(mRecorder.WaitFor(HUpdateCheck::NeedDownload));
  EXPECT_EQ(mServer.VersionRequests(), 2);
}

// Download -----------------------------------------------------------------------------

class UpdateDownloadTest : public UpdateTest {
 protected:
  // Records a reply that names the package and its digest.
  void Announce(const std::string& package, const std::string& sha1Text) {
    TempFolder scratch;
    const std::wstring path = scratch.path() + L"p.bin";
    std::ofstream(path.c_str(), std::ios::binary) << package;
    const std::wstring hex = FileSha1Hex(path);
    std::lock_guard<std::mutex> guard(mCheck->lock);
    mCheck->url = mServer.UrlUtf8("/pkg/Vazedu.zip");
    mCheck->sha1 = sha1Text == "real" ? std::string(hex.begin(), hex.end()) : sha1Text;
  }
  void Register() {
    mCheck->window = mRecorder.hwnd();
    mCheck->message = WM_UPDATE_STATE;
  }
};

// A reply without a digest (it came over HTTPS) does not fail the package.
TEST_F(UpdateDownloadTest, PackageWithItsDigestOrWithoutOneCompletes) {
  const std::string package(250000, 'z');
  const std::pair<PackageMode, const char*> cases[] = {{PackageMode::kWithLength, "real"},
                                                       {PackageMode::kWithoutLength, "real"},
                                                       {PackageMode::kWithLength, ""}};
  for (const auto& [mode, digest] : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(mode)) + " digest " + digest);
    mServer.SetPackage(package, mode);
    Announce(package, digest);
    Register();
    mRecorder.Clear();
    mCheck->StartDownload();
    ASSERT_TRUE(mRecorder.WaitFor(HUpdateCheck::DownloadSucceeded));
    ASSERT_TRUE(PumpUntil([this]() { return !mCheck->downloadRunning; }));
    const auto posts = mRecorder.Posts();
    EXPECT_EQ(posts.front(), std::make_pair(0, LPARAM{0}));
    EXPECT_EQ(posts[1].first, 4);
    EXPECT_EQ(posts.back(), std::make_pair(6, LPARAM{0}));
    EXPECT_EQ(mCheck->progress.load(), mode == PackageMode::kWithLength ? 10000 : -1);
    EXPECT_EQ(mCheck->state.load(), HUpdateCheck::DownloadSucceeded);
    EXPECT_EQ(ReadFile(mCheck->packagePath), package);
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    EXPECT_EQ(mCheck->packagePath, std::wstring(temp) + L"Vazedu.zip");
  }
}

TEST_F(UpdateDownloadTest, PackageThatFailsEndsInStateSevenAndIsNotKept) {
  const struct {
    const char* name;
    PackageMode mode;
    const char* sha1;
  } cases[] = {
      {"digest differs", PackageMode::kWithLength, "0000000000000000000000000000000000000000"},
      {"error page", PackageMode::kMissing, "real"},
      {"connection ends early", PackageMode::kTruncated, "real"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string package(120000, 'y');
    mServer.SetPackage(package, c.mode);
    Announce(package, c.sha1);
    Register();
    mRecorder.Clear();
    mCheck->StartDownload();
    ASSERT_TRUE(mRecorder.WaitFor(HUpdateCheck::DownloadFailed));
    ASSERT_TRUE(PumpUntil([this]() { return !mCheck->downloadRunning; }));
    PumpUntil([]() { return false; }, 200);  // late posts, if any
    // The transport's last report and the thread's end may both say 7;
    // nothing ever says 6.
    for (const auto& post : mRecorder.Posts()) {
      EXPECT_NE(post.first, HUpdateCheck::DownloadSucceeded);
    }
    EXPECT_EQ(mRecorder.Posts().back().first, HUpdateCheck::DownloadFailed);
    EXPECT_EQ(mCheck->state.load(), HUpdateCheck::DownloadFailed);
    if (std::string(c.name) == "digest differs") {
      EXPECT_FALSE(FileExists(mCheck->packagePath));
    }
  }
}

TEST_F(UpdateDownloadTest, WithoutAUrlNothingStartsAndACancelledDownloadEndsInZero) {
  Register();
  mCheck->StartDownload();
  PumpUntil([]() { return false; }, 300);
  EXPECT_FALSE(mCheck->downloadRunning.load());
  EXPECT_TRUE(mRecorder.Posts().empty());

  const std::string package(100000, 'c');
  mServer.SetPackage(package, PackageMode::kWithLength);
  Announce(package, "real");
  mCheck->StartDownload();
  g_updateCancelled = 1;  // the about dialog's Cancel, right after the start
  ASSERT_TRUE(PumpUntil([this]() { return !mCheck->downloadRunning; }));
  // The transfer runs to its end; the thread's last word is 0.
  EXPECT_TRUE(PumpUntil([this]() {
    const auto posts = mRecorder.Posts();
    return posts.size() > 1 && posts.back() == std::make_pair(0, LPARAM{0});
  }));
  for (const auto& post : mRecorder.Posts()) EXPECT_NE(post.first, HUpdateCheck::DownloadFailed);
  EXPECT_EQ(mCheck->state.load(), HUpdateCheck::Cancelled);
}

// Installation -------------------------------------------------------------------

class UpdateInstallTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    UpdateHooks hooks;
    hooks.tick = []() { return g_tick.load(); };
    hooks.launch = [this](const std::wstring& program, const std::wstring& parameters) {
      mProgram = program;
      mParameters = parameters;
      ++mLaunches;
      return mScriptStarts;
    };
    SetUpdateHooks(hooks);
    ::GetCurrentDirectoryW(MAX_PATH, mOldDirectory);
    ::SetCurrentDirectoryW(mSandbox.path().c_str());
  }
  void TearDown() override {
    ::SetCurrentDirectoryW(mOldDirectory);
    UpdateTest::TearDown();
  }
  // A package at the package path with its digest recorded.
  void StagePackage(const std::vector<std::pair<std::string, std::string>>& items) {
    mCheck->packagePath = mPackages.path() + L"Vazedu.zip";
    ASSERT_TRUE(WriteZip(mCheck->packagePath, items));
    const std::wstring hex = FileSha1Hex(mCheck->packagePath);
    std::lock_guard<std::mutex> guard(mCheck->lock);
    mCheck->sha1 = std::string(hex.begin(), hex.end());
    mCheck->state = HUpdateCheck::DownloadSucceeded;
  }

  TempFolder mSandbox;
  TempFolder mPackages;
  wchar_t mOldDirectory[MAX_PATH] = {};
  std::wstring mProgram;
  std::wstring mParameters;
  int mLaunches = 0;
  bool mScriptStarts = true;
};

TEST_F(UpdateInstallTest, UnpacksIntoTheCurrentFolderAndHandsOverToTheScript) {
  StagePackage({{"Vazedu_2.4.2.23/", ""},
                {"Vazedu_2.4.2.23/Vazedu.exe", "new program"},
                {"Vazedu_2.4.2.23/res/data.txt", "data"}});
  EXPECT_TRUE(mCheck->DoUpdate());
  EXPECT_EQ(mLaunches, 1);
  EXPECT_EQ(ReadFile(mSandbox.path() + L"Vazedu_2.4.2.23\\Vazedu.exe"), "new program");
  EXPECT_EQ(ReadFile(mSandbox.path() + L"Vazedu_2.4.2.23\\res\\data.txt"), "data");
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  EXPECT_EQ(mProgram, self);
  // The script gets the unpacked folder's full path: it does not run in
  // this process's current folder.
  // The test program's folder holds no program of the package's name.
  EXPECT_EQ(mParameters,
            UpdateCommandParameters(self, mSandbox.path() + L"Vazedu_2.4.2.23\\", L"Vazedu.exe", false));
}

// A package that cannot be installed stays with state 6, so the next
// opening of the about dialog tries again; one that is not the announced
// package is dropped (state 7: download it again). The process goes on.
TEST_F(UpdateInstallTest, AFailedInstallationKeepsThePackageForAnotherTry) {
  using Failure = HUpdateCheck::InstallFailure;
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> items;
    bool corruptAfterDigest;
    bool scriptStarts;
    int launches;
  } cases[] = {
      {"folder with a blank", {{"new version/", ""}, {"new version/Vazedu.exe", "x"}}, false, true, 0},
      {"program with an ampersand", {{"amp/", ""}, {"amp/a&b.exe", "x"}}, false, true, 0},
      {"no program", {{"none/", ""}, {"none/data.txt", "x"}}, false, true, 0},
      {"the script does not start", {{"run/", ""}, {"run/Vazedu.exe", "x"}}, false, false, 1},
      {"changed after the download", {{"chg/", ""}, {"chg/Vazedu.exe", "x"}}, true, true, 0},
      // The script would remove the current folder, another one, or a file.
      {"the current folder", {{"./", ""}, {"./Vazedu.exe", "x"}}, false, true, 0},
      {"the folder above", {{"../", ""}, {"../Vazedu.exe", "x"}}, false, true, 0},
      {"a folder in a folder", {{"pkg/sub/", ""}, {"pkg/sub/Vazedu.exe", "x"}}, false, true, 0},
      {"a name the system trims", {{"pkg./", ""}, {"pkg./Vazedu.exe", "x"}}, false, true, 0},
      {"a program first", {{"Vazedu.exe", "x"}, {"pkg/", ""}}, false, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mLaunches = 0;
    mScriptStarts = c.scriptStarts;
    StagePackage(c.items);
    if (c.corruptAfterDigest) {
      std::ofstream(mCheck->packagePath.c_str(), std::ios::binary | std::ios::app) << "tail";
    }
    Failure failure = Failure::kNone;
    EXPECT_FALSE(mCheck->DoUpdate(&failure));
    EXPECT_EQ(failure, c.scriptStarts ? Failure::kPackage : Failure::kReplacementNotStarted);
    EXPECT_EQ(mLaunches, c.launches);
    EXPECT_EQ(mCheck->state.load(), c.corruptAfterDigest ? HUpdateCheck::DownloadFailed
                                                         : HUpdateCheck::DownloadSucceeded);
    EXPECT_EQ(FileExists(mCheck->packagePath), !c.corruptAfterDigest);
  }
  // Not a zip at all, with and without an announced digest.
  for (bool announced : {true, false}) {
    SCOPED_TRACE(announced ? "not a zip" : "not a zip, no digest");
    mCheck->packagePath = mPackages.path() + L"Vazedu.zip";
    std::ofstream(mCheck->packagePath.c_str(), std::ios::binary) << "not a zip";
    const std::wstring hex = FileSha1Hex(mCheck->packagePath);
    {
      std::lock_guard<std::mutex> guard(mCheck->lock);
      mCheck->sha1 = announced ? std::string(hex.begin(), hex.end()) : std::string();
    }
    mLaunches = 0;
    EXPECT_FALSE(mCheck->DoUpdate());
    EXPECT_EQ(mLaunches, 0);
    EXPECT_TRUE(FileExists(mCheck->packagePath));
  }
}

// A reply without a digest still installs its package.
TEST_F(UpdateInstallTest, APackageWithoutAnAnnouncedDigestIsInstalled) {
  StagePackage({{"pkg/", ""}, {"pkg/Vazedu.exe", "x"}});
  {
    std::lock_guard<std::mutex> guard(mCheck->lock);
    mCheck->sha1.clear();
  }
  EXPECT_TRUE(mCheck->DoUpdate());
  EXPECT_EQ(mLaunches, 1);
}

// The replacement script -----------------------------------------------------------

// Runs the script for real (cmd.exe, hidden) against a stand-in program in a
// folder of its own, while this process's current folder is elsewhere.
class ReplacementScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring here(self);
    mStandIn = here.substr(0, here.find_last_of(L'\\') + 1) + L"update_stand_in.exe";
    ASSERT_TRUE(FileExists(mStandIn));
    mProgramFolder = mRoot.path() + L"Program Files\\Vazedu\\";
    mPackageFolder = mRoot.path() + L"work\\Vazedu_2.4.2.23\\";
    ASSERT_TRUE(::SHCreateDirectoryExW(nullptr, mProgramFolder.c_str(), nullptr) == ERROR_SUCCESS);
    ASSERT_TRUE(::SHCreateDirectoryExW(nullptr, (mPackageFolder + L"res").c_str(), nullptr) == ERROR_SUCCESS);
    mProgram = mProgramFolder + L"Vazedu.exe";
    ASSERT_TRUE(::CopyFileW(mStandIn.c_str(), mProgram.c_str(), FALSE));
    WriteText(mProgramFolder + L"data.txt", "old");
    ASSERT_TRUE(::CopyFileW(mStandIn.c_str(), (mPackageFolder + L"Vazedu.exe").c_str(), FALSE));
    WriteText(mPackageFolder + L"data.txt", "new");
    WriteText(mPackageFolder + L"res\\deep.txt", "deep");
    // The script is not to depend on this process's current folder.
    mCurrentFolder = mRoot.path() + L"current\\";
    ASSERT_TRUE(::CreateDirectoryW(mCurrentFolder.c_str(), nullptr));
    ::GetCurrentDirectoryW(MAX_PATH, mOldDirectory);
    ::SetCurrentDirectoryW(mCurrentFolder.c_str());
  }
  void TearDown() override {
    ::DeleteFileW(Hold().c_str());
    if (mOld.hProcess) {
      ::WaitForSingleObject(mOld.hProcess, 20000);
      ::CloseHandle(mOld.hProcess);
      ::CloseHandle(mOld.hThread);
    }
    // The new program ends at once (no hold file); give the script time to
    // let go of the folders before they are removed.
    if (!mPackageStays) WaitFor([this]() { return !FileExists(mPackageFolder); }, 10000);
    ::Sleep(300);
    ::SetCurrentDirectoryW(mOldDirectory);
  }

  static void WriteText(const std::wstring& path, const std::string& text) {
    std::ofstream(path.c_str(), std::ios::binary) << text;
  }
  static bool WaitFor(const std::function<bool()>& done, DWORD limitMs) {
    const DWORD start = ::GetTickCount();
    while (!done()) {
      if (::GetTickCount() - start > limitMs) return false;
      ::Sleep(50);
    }
    return true;
  }
  std::wstring Hold() const { return mProgramFolder + L"hold"; }
  // Runs the script while a file of the program's folder is in use, so that
  // copying the package over it fails, until the script has ended; the
  // package stays.
  void RunScriptWhoseCopyFails() {
    const HANDLE inUse = ::CreateFileW((mProgramFolder + L"data.txt").c_str(), GENERIC_READ, 0, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(inUse, INVALID_HANDLE_VALUE);
    mPackageStays = true;
    ASSERT_TRUE(StartReplacementScript(Parameters()));
    // The script waits for the program to end, so it runs now.
    const std::vector<HANDLE> scripts = OwnScripts();
    ASSERT_EQ(scripts.size(), 1u);
    ASSERT_TRUE(::DeleteFileW(Hold().c_str()));
    ASSERT_EQ(::WaitForSingleObject(mOld.hProcess, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(::WaitForSingleObject(scripts[0], 60000), static_cast<DWORD>(WAIT_OBJECT_0));
    ::CloseHandle(scripts[0]);
    ::CloseHandle(inUse);
  }
  // The user gave the program another name.
  void RenameProgram(const std::wstring& name) {
    const std::wstring renamed = mProgramFolder + name;
    ASSERT_TRUE(::MoveFileW(mProgram.c_str(), renamed.c_str()));
    mProgram = renamed;
  }
  std::wstring Marker() const { return mProgram + L".started"; }
  // Puts a new program in the package, one that differs from the old one in
  // its last byte; its bytes.
  std::string StageANewProgram() {
    std::string newProgram = ReadFile(mProgram);
    newProgram.back() = static_cast<char>(newProgram.back() ^ 0x5A);
    WriteText(mPackageFolder + L"Vazedu.exe", newProgram);
    return newProgram;
  }
  // Starts the old program and the script, ends the old program and waits
  // until a program started under the old one's name.
  void RunScriptUntilTheNewProgramStarts() {
    StartOldProgram();
    ASSERT_TRUE(StartReplacementScript(Parameters()));
    ASSERT_TRUE(::DeleteFileW(Hold().c_str()));
    ASSERT_EQ(::WaitForSingleObject(mOld.hProcess, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
    ASSERT_TRUE(WaitFor([this]() { return !ReadFile(Marker()).empty(); }, 20000))
        << "no program started under the name the old one ran under";
  }
  // The script's parameters, as the program makes them for its folder.
  std::wstring Parameters() const {
    return UpdateCommandParameters(mProgram, mPackageFolder, L"Vazedu.exe", FileExists(mProgramFolder + L"Vazedu.exe"));
  }

  // Starts the stand-in as the running program and waits until it runs.
  void StartOldProgram() {
    WriteText(Hold(), "");
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    std::wstring command = L"\"" + mProgram + L"\"";
    ASSERT_TRUE(::CreateProcessW(mProgram.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                 mRoot.path().c_str(), &startup, &mOld));
    ASSERT_TRUE(WaitFor([this]() { return ReadFile(Marker()) == std::to_string(mOld.dwProcessId); }, 20000));
    ASSERT_TRUE(::DeleteFileW(Marker().c_str()));
  }

  // The command processors this process started, to wait for their end.
  static std::vector<HANDLE> OwnScripts() {
    std::vector<HANDLE> scripts;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return scripts;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
      if (entry.th32ParentProcessID != ::GetCurrentProcessId() || _wcsicmp(entry.szExeFile, L"cmd.exe") != 0) {
        continue;
      }
      if (HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID)) scripts.push_back(process);
    }
    ::CloseHandle(snapshot);
    return scripts;
  }

  TempFolder mRoot;
  bool mPackageStays = false;
  std::wstring mStandIn;
  std::wstring mProgramFolder;
  std::wstring mPackageFolder;
  std::wstring mProgram;
  std::wstring mCurrentFolder;
  wchar_t mOldDirectory[MAX_PATH] = {};
  PROCESS_INFORMATION mOld = {};
};

TEST_F(ReplacementScriptTest, ReplacesTheProgramInItsFolderOnlyAfterItEndedAndStartsTheNewOne) {
  StartOldProgram();
  ASSERT_TRUE(StartReplacementScript(Parameters()));

  // While the program runs nothing is replaced.
  ::Sleep(2500);
  EXPECT_EQ(::WaitForSingleObject(mOld.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(ReadFile(mProgramFolder + L"data.txt"), "old");
  EXPECT_TRUE(FileExists(mPackageFolder + L"data.txt"));
  EXPECT_FALSE(FileExists(Marker()));

  // The program ends: the files move into its folder and the new program
  // starts from there.
  ASSERT_TRUE(::DeleteFileW(Hold().c_str()));
  ASSERT_EQ(::WaitForSingleObject(mOld.hProcess, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
  ASSERT_TRUE(WaitFor([this]() { return !ReadFile(Marker()).empty(); }, 20000));
  EXPECT_NE(ReadFile(Marker()), std::to_string(mOld.dwProcessId));
  EXPECT_EQ(ReadFile(mProgramFolder + L"data.txt"), "new");
  EXPECT_TRUE(FileExists(mProgram));
  EXPECT_FALSE(FileExists(mProgram + L".old")) << "the kept copy of the old program stays";
  // Only what lies directly in the package folder is copied; the folder
  // goes.
  EXPECT_FALSE(FileExists(mProgramFolder + L"res"));
  EXPECT_TRUE(WaitFor([this]() { return !FileExists(mPackageFolder); }, 10000));
  EXPECT_FALSE(FileExists(mCurrentFolder + L"data.txt")) << "nothing lands in the current folder";
}

// The copy fails (a file of the program's folder is in use): the old program
// stays in its place, whole, and starts again; the package stays for
// another try.
TEST_F(ReplacementScriptTest, AFailedCopyKeepsTheOldProgramAndStartsItAgain) {
  StartOldProgram();
  const std::string oldProgram = ReadFile(mProgram);
  StageANewProgram();
  RunScriptWhoseCopyFails();

  EXPECT_EQ(ReadFile(mProgram), oldProgram) << "the old program is gone or not whole";
  EXPECT_FALSE(FileExists(mProgram + L".old"));
  EXPECT_TRUE(FileExists(mPackageFolder + L"data.txt"));
  EXPECT_TRUE(FileExists(mPackageFolder + L"Vazedu.exe"));
  EXPECT_EQ(ReadFile(mProgramFolder + L"data.txt"), "old");
  EXPECT_TRUE(WaitFor([this]() { return !ReadFile(Marker()).empty(); }, 20000))
      << "the old program did not start again";
  EXPECT_NE(ReadFile(Marker()), std::to_string(mOld.dwProcessId));
}

// The user renamed the program ("SOFT" in its name chooses the network
// mode; shortcuts name it): the new program takes that name and starts
// under it, and no second program of the package's name is left beside it.
TEST_F(ReplacementScriptTest, TheNewProgramStartsUnderTheNameTheOldOneRanUnder) {
  RenameProgram(L"VazeduSOFT.exe");
  ASSERT_NO_FATAL_FAILURE(RunScriptUntilTheNewProgramStarts());
  EXPECT_NE(ReadFile(Marker()), std::to_string(mOld.dwProcessId));
  EXPECT_EQ(ReadFile(mProgramFolder + L"data.txt"), "new");
  EXPECT_FALSE(FileExists(mProgramFolder + L"Vazedu.exe")) << "the new program kept the package's name";
  EXPECT_FALSE(FileExists(mProgram + L".old"));
}

// A folder with one copy of the program per mode (the plain name and a
// "SOFT" one), the renamed one running: after the update both names are
// there, each the new program.
TEST_F(ReplacementScriptTest, AFolderWithACopyPerModeKeepsBothNames) {
  const std::wstring plain = mProgram;
  RenameProgram(L"VazeduSOFT.exe");
  ASSERT_TRUE(::CopyFileW(mProgram.c_str(), plain.c_str(), FALSE));
  const std::string newProgram = StageANewProgram();
  ASSERT_NO_FATAL_FAILURE(RunScriptUntilTheNewProgramStarts());
  EXPECT_TRUE(ReadFile(mProgram) == newProgram) << "the running program's name does not hold the new program";
  EXPECT_TRUE(ReadFile(plain) == newProgram) << "the plain name is gone or not the new program";
  EXPECT_FALSE(FileExists(mProgram + L".old"));
}

// A kept copy that an interrupted earlier run left, and that this run can
// neither remove nor overwrite (held open here), is older than the program:
// it never stands in for this run's copy. Nothing is changed, and the
// program stays whole in its place.
TEST_F(ReplacementScriptTest, AStaleKeptCopyNeverStandsInForThisRunsCopy) {
  const std::wstring stale = mProgram + L".old";
  WriteText(stale, "an older program");
  const HANDLE held = ::CreateFileW(stale.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  StartOldProgram();
  const std::string oldProgram = ReadFile(mProgram);
  RunScriptWhoseCopyFails();
  ::CloseHandle(held);
  EXPECT_TRUE(ReadFile(mProgram) == oldProgram) << "the program now holds: " << ReadFile(mProgram).substr(0, 40);
  EXPECT_EQ(ReadFile(stale), "an older program");
  EXPECT_TRUE(FileExists(mPackageFolder + L"Vazedu.exe"));
}

}  // namespace
