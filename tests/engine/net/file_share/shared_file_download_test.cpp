// Downloads over HTTP from the fake receiver's file server on loopback into
// a temporary receive folder, and the whole offer through the session client.
#include "engine/net/shared_file_download.h"

#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/file_share.h"
#include "engine/net/message_type.h"
#include "engine/net/task_pool.h"
#include "engine/net/tv_client.h"
#include "tests/engine/net/session/ui_stand_ins.h"
#include "tests/support/fake_file_server.h"
#include "tests/support/fake_receiver.h"
#include "tests/support/scripted_http_peer.h"

namespace {

constexpr int kWait = 15000;

std::string ReadAll(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(missing)";
  std::string data;
  char buffer[65536];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read) data.append(buffer, read);
  CloseHandle(file);
  return data;
}

void WriteAll(const std::wstring& path, const std::string& data) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
  CloseHandle(file);
}

std::vector<std::wstring> ListFolder(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

// A fresh receive folder ("Downloads") per test.
class ReceiveFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder = std::wstring(temp) + L"vz-downloads-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(GetTickCount()) + L"\\";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    SetSharedFileFolder(folder);
    WSADATA wsa;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
  }
  void TearDown() override {
    for (const std::wstring& name : ListFolder(folder)) {
      SetFileAttributesW((folder + name).c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW((folder + name).c_str());
    }
    RemoveDirectoryW(folder.c_str());
    SetSharedFileFolder(L"");
    WSACleanup();
  }
  std::wstring folder;
};

using SharedFileDownload = ReceiveFolderTest;

TEST_F(SharedFileDownload, WritesTheBodyUnderTheOfferedName) {
  fake::FakeFileServer server;
  ASSERT_TRUE(server.Start());
  std::string big(300000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + 7);
  server.Add(1, big);
  server.Add(2, "");
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());

  EXPECT_TRUE(downloadFileAsync(base, 1, L"r\u00E9sum\u00E9.bin"));
  EXPECT_TRUE(ReadAll(folder + L"r\u00E9sum\u00E9.bin") == big);
  EXPECT_TRUE(downloadFileAsync(base, 2, L"empty.txt"));
  EXPECT_EQ(ReadAll(folder + L"empty.txt"), "");
  EXPECT_EQ(ListFolder(folder), (std::vector<std::wstring>{L"empty.txt", L"r\u00E9sum\u00E9.bin"}));
  server.Stop();
}

TEST_F(SharedFileDownload, ReplacesAnExistingFileOnlyOnSuccess) {
  fake::FakeFileServer server;
  ASSERT_TRUE(server.Start());
  server.Add(1, "new content");
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());

  WriteAll(folder + L"notes.txt", "old content");
  EXPECT_FALSE(downloadFileAsync(base, 404, L"notes.txt"));  // the server answers 404
  EXPECT_EQ(ReadAll(folder + L"notes.txt"), "old content");
  EXPECT_EQ(ListFolder(folder), std::vector<std::wstring>{L"notes.txt"});  // no partial file left

  EXPECT_TRUE(downloadFileAsync(base, 1, L"notes.txt"));
  EXPECT_EQ(ReadAll(folder + L"notes.txt"), "new content");
  EXPECT_EQ(ListFolder(folder), std::vector<std::wstring>{L"notes.txt"});

  // A file that cannot be replaced (read-only, or a folder of that name)
  // stays as it is, and the receiver is not even asked.
  SetFileAttributesW((folder + L"notes.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(CreateDirectoryW((folder + L"folder.txt").c_str(), nullptr));
  int requests = server.Requests();
  EXPECT_FALSE(downloadFileAsync(base, 1, L"notes.txt"));
  EXPECT_FALSE(downloadFileAsync(base, 1, L"folder.txt"));
  EXPECT_EQ(server.Requests(), requests);
  EXPECT_EQ(ReadAll(folder + L"notes.txt"), "new content");
  EXPECT_EQ(ListFolder(folder), (std::vector<std::wstring>{L"folder.txt", L"notes.txt"}));
  RemoveDirectoryW((folder + L"folder.txt").c_str());
  server.Stop();
}

TEST_F(SharedFileDownload, UnsafeNamesNeverReachTheServer) {
  fake::FakeFileServer server;
  ASSERT_TRUE(server.Start());
  server.Add(1, "payload");
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
  const wchar_t* names[] = {L"..\\escape.txt", L"../escape.txt", L"C:escape.txt", L"a.txt:ads", L"..", L"",
                            L"NUL", L"dir\\x.txt"};
  for (const wchar_t* name : names) EXPECT_FALSE(downloadFileAsync(base, 1, name));
  EXPECT_EQ(server.Requests(), 0);
  EXPECT_TRUE(ListFolder(folder).empty());
  wchar_t parent[MAX_PATH];
  GetTempPathW(MAX_PATH, parent);
  EXPECT_EQ(GetFileAttributesW((std::wstring(parent) + L"escape.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  server.Stop();
}

TEST_F(SharedFileDownload, UnreachableServerOrOtherSchemesFail) {
  fake::FakeFileServer server;
  ASSERT_TRUE(server.Start());
  int port = server.Port();
  server.Stop();  // nothing listens there any more
  EXPECT_FALSE(downloadFileAsync("http://127.0.0.1:" + std::to_string(port), 1, L"a.txt"));
  EXPECT_FALSE(downloadFileAsync("https://127.0.0.1:1", 1, L"a.txt"));
  EXPECT_FALSE(downloadFileAsync("file:///c:/x", 1, L"a.txt"));
  EXPECT_TRUE(ListFolder(folder).empty());
}

// A file server that answers with what no well-behaved server sends: each
// download fails cleanly, leaves nothing behind, and the next one works.
TEST_F(SharedFileDownload, HostileAnswersFailWithoutHarm) {
  using Piece = fake::ScriptedHttpPeer::Piece;
  struct Case {
    const char* what;
    std::vector<Piece> answer;
  } cases[] = {
      {"a status line of 100,000 bytes", {{"HTTP/1.1 200 " + std::string(100000, 'a') + "\r\n\r\nbody"}}},
      {"a header of 100,000 bytes", {{"HTTP/1.1 200 OK\r\nX: " + std::string(100000, 'b') + "\r\n\r\n"}}},
      {"a body shorter than its length", {{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort"}}},
      {"a chunk size of 2^60", {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1000000000000000\r\n"}}},
      {"no HTTP at all", {{std::string(3000, '\n')}}},
      {"nothing at all", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::ScriptedHttpPeer peer(c.answer);
    ASSERT_TRUE(peer.Start());
    EXPECT_FALSE(downloadFileAsync(peer.BaseUrl(), 3, L"hostile.bin"));
    EXPECT_EQ(peer.Requests(), 1);
    EXPECT_TRUE(ListFolder(folder).empty());
  }
  fake::ScriptedHttpPeer fine(fake::ScriptedHttpPeer::Answer(200, "fine"));
  ASSERT_TRUE(fine.Start());
  EXPECT_TRUE(downloadFileAsync(fine.BaseUrl(), 3, L"fine.bin"));
  EXPECT_EQ(ReadAll(folder + L"fine.bin"), "fine");
  EXPECT_NE(fine.LastRequest().find("GET /fileshare/3 HTTP/1.1\r\n"), std::string::npos) << fine.LastRequest();
}

// Bytes that trickle in meet the read limit when they pause too long and
// the whole-file limit when they never end; a body over the size bound or
// its own length stops there.
TEST_F(SharedFileDownload, LimitsCutSlowAndOversizedAnswers) {
  using Piece = fake::ScriptedHttpPeer::Piece;
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
  std::vector<Piece> trickle = {{head, 0}};
  for (int i = 0; i < 1000; ++i) trickle.push_back({"x", 20});
  struct Case {
    const char* what;
    std::vector<Piece> answer;
    HttpGetLimits limits;
    int atMostMs;
  } cases[] = {
      {"a pause longer than the read limit", {{head + "xx", 3000}}, {5000, 300, 60000, 1 << 20}, 1500},
      {"a trickle past the whole-file limit", trickle, {5000, 300, 700, 1 << 20}, 1900},
      {"a body over the size bound", {{head + std::string(1000, 'y'), 3000}}, {5000, 5000, 60000, 999}, 1500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::ScriptedHttpPeer peer(c.answer);
    ASSERT_TRUE(peer.Start());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(downloadFileAsync(peer.BaseUrl(), 1, L"slow.bin", nullptr, c.limits));
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(took, c.atMostMs);
    EXPECT_TRUE(ListFolder(folder).empty());
  }
}

// The program's exit: a download that waits on a trickle ends within a
// cancel check once its pool shuts down, and queued ones never connect.
TEST_F(SharedFileDownload, APoolShutdownEndsItsTricklingDownloads) {
  using Piece = fake::ScriptedHttpPeer::Piece;
  std::vector<Piece> trickle = {{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", 0}};
  for (int i = 0; i < 300; ++i) trickle.push_back({"t", 200});  // a minute, a byte at a time
  fake::ScriptedHttpPeer peer(trickle);
  ASSERT_TRUE(peer.Start());
  std::atomic<int> finished{0}, succeeded{0};
  std::atomic<long long> shutdownMs{-1};
  {
    FileShareHooks hooks;
    auto pool = std::make_unique<TaskPool>(1);
    hooks.pool = pool.get();
    hooks.prompt = [](int) { return true; };
    hooks.send = [&](uint32_t type, const void*, int) {
      if (type == TYPE_FILE_SHARE_RESULT) ++finished;
      return 0;
    };
    hooks.showResult = [&](int ok, int) { succeeded = ok; };
    hooks.postToUi = [](std::function<void()> task) {
      task();
      return true;
    };
    sockaddr_in connected{};
    connected.sin_family = AF_INET;
    connected.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string offer = "{\"url\":\"" + peer.BaseUrl() +
                              "\",\"files\":[{\"id\":1,\"name\":\"a.bin\"},{\"id\":2,\"name\":\"b.bin\"}]}";
    HandleFileShareOffer(offer, connected, hooks);
    for (int waited = 0; peer.Requests() < 1 && waited < kWait; waited += 10) Sleep(10);
    ASSERT_EQ(peer.Requests(), 1);
    Sleep(300);  // a few bytes arrive
    const auto start = std::chrono::steady_clock::now();
    pool.reset();
    shutdownMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  }
  EXPECT_LT(shutdownMs, 2000);
  EXPECT_EQ(peer.Requests(), 1);  // the queued file never connected
  EXPECT_EQ(finished, 3);         // both files and the offer's end
  EXPECT_EQ(succeeded, 0);
  EXPECT_TRUE(ListFolder(folder).empty());
}

// The whole road: the fake offers two files over the control connection,
// the prompt accepts, both arrive over HTTP, and the receiver hears
// ACCEPT, one RESULT per file and a last RESULT, in that order.
class FileShareSession : public ReceiveFolderTest {
 protected:
  void SetUp() override {
    ReceiveFolderTest::SetUp();
    ASSERT_TRUE(receiver.Start());
    ASSERT_TRUE(receiver.StartFileServer());
    FileShareHooks share;
    share.pool = &pool;
    share.prompt = [this](int count) {
      prompted = count;
      return accept;
    };
    share.showResult = [this](int ok, int failed) { result = {ok, failed}; };
    share.send = [this](uint32_t type, const void* payload, int length) {
      return client.Send(static_cast<uint16_t>(type), payload, length);
    };
    share.postToUi = [this](std::function<void()> task) { return ui.Post(std::move(task), 0); };

    TVClientHooks hooks;
    hooks.postUiTask = [this](std::function<void()> task, int delayMs) { return ui.Post(std::move(task), delayMs); };
    hooks.fileVersionNumber = [] { return 0x01000000u; };
    hooks.onTVFileShare = [share](TVClient*, const std::string& offer, const sockaddr_in& peer) {
      HandleFileShareOffer(offer, peer, share);
    };
    client.SetHooks(hooks);
    client.SetUserName(L"tester");
    client.SetConnectKind(2);
    client.StartConnect(receiver.Address());
    ASSERT_TRUE(receiver.WaitForClient(kWait));
    ASSERT_TRUE(receiver.WaitForMessage(TYPE_CLIENT_INFO, kWait));
    ASSERT_TRUE(receiver.SendServerInfo("Room"));
    for (int waited = 0; !client.Ready() && waited < kWait; waited += 20) Sleep(20);
    ASSERT_TRUE(client.Ready());
  }
  void TearDown() override {
    client.Close(true);
    ui.Drain(kWait);
    receiver.Stop();
    ReceiveFolderTest::TearDown();
  }
  std::vector<uint16_t> ShareReplies() {
    std::vector<uint16_t> types;
    for (const fake::Message& m : receiver.Messages()) {
      if (m.type >= TYPE_FILE_SHARE_ACCEPT && m.type <= TYPE_FILE_SHARE_RESULT) types.push_back(m.type);
    }
    return types;
  }

  fake::FakeReceiver receiver;
  TaskPool pool{4};
  TaskThread ui;
  TVClient client;
  bool accept = true;
  std::atomic<int> prompted{-1};
  std::pair<int, int> result{-1, -1};
};

TEST_F(FileShareSession, AcceptedFilesArriveAndRepliesComeInOrder) {
  receiver.AddSharedFile(11, "first file");
  receiver.AddSharedFile(12, std::string(100000, 'z'));
  // The offer names another address; the download goes to the connected one.
  ASSERT_TRUE(receiver.SendFileShare(receiver.FileShareOffer({{11, "one.txt"}, {12, "two.bin"}}, "192.0.2.44")));
  ASSERT_TRUE(receiver.WaitForMessage(TYPE_FILE_SHARE_RESULT, kWait, 3));
  ui.Drain(kWait);

  EXPECT_EQ(prompted, 2);
  EXPECT_EQ(result, std::make_pair(2, 0));
  EXPECT_EQ(ShareReplies(), (std::vector<uint16_t>{TYPE_FILE_SHARE_ACCEPT, TYPE_FILE_SHARE_RESULT,
                                                   TYPE_FILE_SHARE_RESULT, TYPE_FILE_SHARE_RESULT}));
  auto acceptMessage = receiver.WaitForMessage(TYPE_FILE_SHARE_ACCEPT, kWait);
  ASSERT_TRUE(acceptMessage);
  EXPECT_EQ(acceptMessage->payload, (fake::Bytes{0, 0, 0, 2}));
  EXPECT_EQ(ReadAll(folder + L"one.txt"), "first file");
  EXPECT_EQ(ReadAll(folder + L"two.bin"), std::string(100000, 'z'));
  EXPECT_EQ(receiver.FileRequestCount(), 2);
}

// An offer that names a host name (another machine, or one no resolver
// knows) is still fetched from the receiver this PC is connected to.
TEST_F(FileShareSession, AnOfferNamingAnotherHostIsFetchedFromTheConnectedReceiver) {
  receiver.AddSharedFile(11, "from the receiver");
  ASSERT_TRUE(receiver.SendFileShare(receiver.FileShareOffer({{11, "one.txt"}}, "files.example")));
  ASSERT_TRUE(receiver.WaitForMessage(TYPE_FILE_SHARE_RESULT, kWait, 2));
  ui.Drain(kWait);
  EXPECT_EQ(result, std::make_pair(1, 0));
  EXPECT_EQ(ReadAll(folder + L"one.txt"), "from the receiver");
  EXPECT_EQ(receiver.FileRequestCount(), 1);
}

// A url whose host is 60,000 characters long: the user may accept, the
// file fails without any connection, and the process lives on.
TEST_F(FileShareSession, ASixtyThousandCharacterHostFailsItsFilesWithoutAConnection) {
  receiver.AddSharedFile(11, "payload");
  ASSERT_TRUE(receiver.SendFileShare(receiver.FileShareOffer({{11, "one.txt"}}, std::string(60000, 'h'))));
  ASSERT_TRUE(receiver.WaitForMessage(TYPE_FILE_SHARE_RESULT, kWait, 2));
  ui.Drain(kWait);
  EXPECT_EQ(prompted, 1);
  EXPECT_EQ(result, std::make_pair(0, 1));
  EXPECT_EQ(ShareReplies(), (std::vector<uint16_t>{TYPE_FILE_SHARE_ACCEPT, TYPE_FILE_SHARE_RESULT,
                                                   TYPE_FILE_SHARE_RESULT}));
  EXPECT_EQ(receiver.FileRequestCount(), 0);
  EXPECT_TRUE(ListFolder(folder).empty());
}

TEST_F(FileShareSession, RefusalSendsRefuse) {
  accept = false;
  receiver.AddSharedFile(11, "first file");
  ASSERT_TRUE(receiver.SendFileShare(receiver.FileShareOffer({{11, "one.txt"}})));
  ASSERT_TRUE(receiver.WaitForMessage(TYPE_FILE_SHARE_REFUSE, kWait));
  ui.Drain(kWait);
  EXPECT_EQ(prompted, 1);
  EXPECT_EQ(ShareReplies(), std::vector<uint16_t>{TYPE_FILE_SHARE_REFUSE});
  EXPECT_EQ(receiver.FileRequestCount(), 0);
  EXPECT_TRUE(ListFolder(folder).empty());
}

TEST_F(FileShareSession, HostileNamesCountAsFailures) {
  receiver.AddSharedFile(11, "payload");
  receiver.AddSharedFile(12, "fine");
  ASSERT_TRUE(receiver.SendFileShare(receiver.FileShareOffer({{11, "..\\..\\evil.txt"}, {12, "fine.txt"}})));
  ASSERT_TRUE(receiver.WaitForMessage(TYPE_FILE_SHARE_RESULT, kWait, 3));
  ui.Drain(kWait);
  EXPECT_EQ(result, std::make_pair(1, 1));
  EXPECT_EQ(ListFolder(folder), std::vector<std::wstring>{L"fine.txt"});
  EXPECT_EQ(receiver.FileRequestCount(), 1);
}

}  // namespace
