// The file-push window on the UI thread of the test run: staging, ticking,
// deleting, replacing, pushing to the fake receiver and its answers, the
// server's life with the window, and the two tips of the push road.
#include <httplib.h>

#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/dialogs/admin_tip_form.h"
#include "app/dialogs/file_push_server.h"
#include "app/dialogs/file_push_wnd.h"
#include "app/dialogs/file_replace_tip.h"
#include "app/shell/app_globals.h"
#include "base/thread_registry.h"
#include "base/time_delta.h"
#include "engine/media/record_manager.h"
#include "engine/net/json_item.h"
#include "engine/net/message_type.h"
#include "engine/net/tv_window_messages.h"
#include "tests/app/dialogs/dialogs_test_support.h"
#include "tests/app/dialogs/file_share/file_share_test_util.h"
#include "tests/support/fake_receiver.h"
#include "ui/controls/list_box.h"
#include "ui/controls/list_container_element.h"

namespace {

using dialogs_test::Click;
using dialogs_test::OwnerWindow;
using dialogs_test::PumpUntil;
using dialogs_test::TextOf;
using fstest::Bytes;

using fstest::FormOf;

class FilePushWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    FilePushWnd::SetStagingFolder(mStage.Path());
    FilePushWnd::SetServerEndpoint("127.0.0.1", 0);
    FilePushWnd::SetReplaceConfirmer([this](HWND) {
      ++mAsked;
      return mConfirm;
    });
    bool created = false;
    mHwnd = FilePushWnd::Show("http://127.0.0.1:8080", &created);
    ASSERT_TRUE(created);
    mWnd = FormOf<FilePushWnd>(mHwnd);
    ASSERT_NE(mWnd, nullptr);
    // The opening cleanup has run before any copy lands.
    PumpUntil([] { return false; }, 50);
  }
  void TearDown() override {
    if (::IsWindow(mHwnd)) {
      ::DestroyWindow(mHwnd);
      dialogs_test::WaitGone(mHwnd);
    }
    // Toasts of the window close with their owner; wait them out.
    PumpUntil([] { return ::FindWindowW(L"UpdateToast", nullptr) == nullptr; });
    FilePushWnd::SetReplaceConfirmer(nullptr);
    FilePushWnd::SetServerEndpoint("0.0.0.0", FilePushServer::kPort);
    FilePushWnd::SetStagingFolder(L"");
    WSACleanup();
  }
  // A chosen file in the source folder, then the dialog's answer.
  std::wstring Choose(const std::wstring& name, const Bytes& content) {
    const std::wstring source = mSource.Write(name, content);
    mWnd->OnButtonUploadCallback(1, source);
    return mStage.Path() + name;
  }
  bool Ticked(const std::wstring& staged) {
    ui::ListContainerElement* row = mWnd->RowOf(staged);
    return row && mWnd->FindChildByName(row, L"un_select_icon")->IsVisible() &&
           !mWnd->FindChildByName(row, L"select_icon")->IsVisible();
  }
  ui::Control* Control(const wchar_t* name) { return mWnd->FindControlByName(name); }
  ui::ListBox* List() { return dynamic_cast<ui::ListBox*>(Control(L"filelist")); }

  fstest::TempFolder mStage, mSource;
  HWND mHwnd = nullptr;
  FilePushWnd* mWnd = nullptr;
  bool mConfirm = true;
  int mAsked = 0;
};

TEST_F(FilePushWndTest, OpensOnceWithItsServerAndEmptyList) {
  EXPECT_TRUE(::IsWindowVisible(mHwnd));
  wchar_t title[64] = {};
  ::GetWindowTextW(mHwnd, title, 64);
  EXPECT_STREQ(title, L"FilePushWnd");
  EXPECT_TRUE(GetFilePushServer().IsListening());
  EXPECT_EQ(List()->GetCount(), 0);
  EXPECT_FALSE(Control(L"deleteFile")->IsEnabled());
  EXPECT_FALSE(Control(L"pushFile")->IsEnabled());
  EXPECT_EQ(TextOf(Control(L"pushFile")), L"Push");
  EXPECT_EQ(TextOf(Control(L"deleteFile")), L"Delete");

  bool created = true;
  EXPECT_EQ(FilePushWnd::Show("http://x", &created), mHwnd);
  EXPECT_FALSE(created);

  Click(Control(L"closebtn"));
  EXPECT_TRUE(dialogs_test::WaitGone(mHwnd));
  EXPECT_FALSE(GetFilePushServer().IsListening());
}

// Leftovers of an earlier run go when the window opens; a copy made right
// after opening is never among what the cleanup deletes.
TEST_F(FilePushWndTest, StagingFolderIsEmptiedWithoutLosingNewCopies) {
  const std::wstring left = mStage.Write(L"left.txt", {1});
  ::DestroyWindow(mHwnd);
  dialogs_test::WaitGone(mHwnd);
  mStage.Write(L"left.txt", {1});
  bool created = false;
  mHwnd = FilePushWnd::Show("http://127.0.0.1:8080", &created);
  mWnd = FormOf<FilePushWnd>(mHwnd);
  ASSERT_NE(mWnd, nullptr);
  const std::wstring staged = Choose(L"fresh.txt", {2, 3});
  PumpUntil([&] { return !fstest::FileExists(left); });
  EXPECT_FALSE(fstest::FileExists(left));
  EXPECT_TRUE(fstest::FileExists(staged));
  EXPECT_NE(mWnd->RowOf(staged), nullptr);
}

// The system's answer for the local application data, for this process and
// this scope: none. The current user's keys are mapped to a volatile key of
// this process whose shell folder lies under a file, so no folder exists
// there and none can be made.
class NoLocalAppData {
 public:
  NoLocalAppData() : mName(L"Software\\VazeduTest-" + std::to_wstring(GetCurrentProcessId())) {
    HKEY folders = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, mName.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &mRoot, nullptr) != ERROR_SUCCESS) {
      return;
    }
    for (const wchar_t* key : {L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                               L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"}) {
      if (RegCreateKeyExW(mRoot, key, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &folders,
                          nullptr) != ERROR_SUCCESS) {
        return;
      }
      const wchar_t kNowhere[] = L"C:\\windows\\win.ini\\nowhere";
      RegSetValueExW(folders, L"Local AppData", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(kNowhere),
                     sizeof(kNowhere));
      RegCloseKey(folders);
    }
    mActive = RegOverridePredefKey(HKEY_CURRENT_USER, mRoot) == ERROR_SUCCESS;
  }
  ~NoLocalAppData() {
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    if (mRoot) RegCloseKey(mRoot);
    RegDeleteTreeW(HKEY_CURRENT_USER, mName.c_str());
  }
  NoLocalAppData(const NoLocalAppData&) = delete;
  NoLocalAppData& operator=(const NoLocalAppData&) = delete;
  bool Active() const { return mActive; }

 private:
  std::wstring mName;
  HKEY mRoot = nullptr;
  bool mActive = false;
};

// With no application-data folder (none made at start-up and none from the
// system) the pushed files are staged in the program's own folder under the
// temporary folder, never in the current folder, and the clean-up empties
// that folder only.
TEST_F(FilePushWndTest, WithoutAnApplicationDataFolderStagesUnderTheTemporaryFolder) {
  ::DestroyWindow(mHwnd);
  dialogs_test::WaitGone(mHwnd);
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring tempFolder = temp;
  const std::wstring sentinel = tempFolder + L"vz-staging-sentinel-" + std::to_wstring(GetCurrentProcessId());
  fstest::TempFolder source;
  const std::wstring chosen = source.Write(L"staged-copy.txt", {7, 8});
  wchar_t current[MAX_PATH + 1] = {};
  GetCurrentDirectoryW(MAX_PATH + 1, current);
  const std::wstring inCurrent = std::wstring(current) + L"\\staged-copy.txt";
  const std::wstring savedShareFolder = g_fileShareFolder;
  g_fileShareFolder.clear();
  FilePushWnd::SetStagingFolder(L"");
  {
    NoLocalAppData noAppData;
    ASSERT_TRUE(noAppData.Active());
    HANDLE file = CreateFileW(sentinel.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);

    bool created = false;
    mHwnd = FilePushWnd::Show("http://127.0.0.1:8080", &created);
    mWnd = FormOf<FilePushWnd>(mHwnd);
    ASSERT_NE(mWnd, nullptr);
    const std::wstring folder = FilePushWnd::StagingFolder();
    EXPECT_EQ(folder, tempFolder + L"Vazedu\\FileShare\\");
    mWnd->OnButtonUploadCallback(1, chosen);
    EXPECT_FALSE(fstest::FileExists(inCurrent));
    EXPECT_TRUE(fstest::FileExists(folder + L"staged-copy.txt"));
    EXPECT_NE(mWnd->RowOf(folder + L"staged-copy.txt"), nullptr);

    Click(Control(L"closebtn"));
    EXPECT_TRUE(dialogs_test::WaitGone(mHwnd));
    EXPECT_TRUE(PumpUntil([&] { return !fstest::FileExists(folder + L"staged-copy.txt"); }));
    EXPECT_TRUE(fstest::FileExists(sentinel)) << "the clean-up reached the temporary folder itself";
  }
  DeleteFileW(sentinel.c_str());
  DeleteFileW(inCurrent.c_str());
  g_fileShareFolder = savedShareFolder;
}

TEST_F(FilePushWndTest, ChosenFileBecomesAnUntickedTile) {
  const std::wstring staged = Choose(L"report.pdf", {1, 2, 3});
  EXPECT_EQ(fstest::ReadWholeFile(staged), (Bytes{1, 2, 3}));
  ASSERT_EQ(List()->GetCount(), 1);
  ui::ListContainerElement* row = mWnd->RowOf(staged);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(TextOf(mWnd->FindChildByName(row, L"filename")), L"report.pdf");
  EXPECT_FALSE(Ticked(staged));

  // Nothing for a cancelled dialog, a directory or a path that is gone.
  mWnd->OnButtonUploadCallback(0, mSource.Write(L"x.txt", {1}));
  mWnd->OnButtonUploadCallback(1, mSource.Path());
  mWnd->OnButtonUploadCallback(1, mSource.Path() + L"missing.txt");
  EXPECT_EQ(List()->GetCount(), 1);
  EXPECT_EQ(mWnd->RowCount(), 1u);
}

TEST_F(FilePushWndTest, TickingDrivesTheButtons) {
  const std::wstring a = Choose(L"a.txt", {1}), b = Choose(L"b.txt", {2});
  mWnd->SelectRow(b);
  mWnd->SelectRow(a);
  mWnd->SelectRow(b);  // already ticked: no second entry
  EXPECT_TRUE(Ticked(a));
  EXPECT_EQ(mWnd->SelectedFiles(), (std::vector<std::wstring>{b, a}));
  EXPECT_TRUE(Control(L"pushFile")->IsEnabled());
  EXPECT_TRUE(Control(L"deleteFile")->IsEnabled());

  // The tick icon's own click unticks.
  Click(mWnd->FindChildByName(mWnd->RowOf(b), L"un_select_icon"));
  EXPECT_FALSE(Ticked(b));
  EXPECT_EQ(mWnd->SelectedFiles(), (std::vector<std::wstring>{a}));
  EXPECT_TRUE(Control(L"pushFile")->IsEnabled());
  mWnd->DeselectRow(a);
  EXPECT_TRUE(mWnd->SelectedFiles().empty());
  EXPECT_FALSE(Control(L"pushFile")->IsEnabled());
  EXPECT_FALSE(Control(L"deleteFile")->IsEnabled());
}

TEST_F(FilePushWndTest, DeleteRemovesTickedRowsAndTheirCopies) {
  const std::wstring a = Choose(L"a.txt", {1}), b = Choose(L"b.txt", {2}), c = Choose(L"c.txt", {3});
  mWnd->SelectRow(a);
  mWnd->SelectRow(c);
  Click(Control(L"deleteFile"));
  EXPECT_EQ(mWnd->RowOf(a), nullptr);
  EXPECT_EQ(mWnd->RowOf(c), nullptr);
  EXPECT_NE(mWnd->RowOf(b), nullptr);
  EXPECT_EQ(List()->GetCount(), 1);
  EXPECT_FALSE(fstest::FileExists(a));
  EXPECT_TRUE(fstest::FileExists(b));
  EXPECT_FALSE(Control(L"deleteFile")->IsEnabled());
}

// Replacing asks first; a confirmed replace puts a new, unticked row at the
// end, and nothing keeps the old row (it may have been ticked and pushed).
TEST_F(FilePushWndTest, ReplacingAsksAndLeavesNoTraceOfTheOldRow) {
  const std::wstring a = Choose(L"a.txt", {1}), b = Choose(L"b.txt", {2});
  mWnd->SelectRow(a);
  mWnd->OnPushSucceed();
  mWnd->SelectRow(a);

  mConfirm = false;
  mWnd->OnButtonUploadCallback(1, mSource.Write(L"a.txt", {9, 9}));
  EXPECT_EQ(mAsked, 1);
  EXPECT_EQ(fstest::ReadWholeFile(a), (Bytes{1}));
  EXPECT_TRUE(Ticked(a));

  mConfirm = true;
  mWnd->OnButtonUploadCallback(1, mSource.Write(L"a.txt", {7, 7}));
  EXPECT_EQ(mAsked, 2);
  EXPECT_EQ(fstest::ReadWholeFile(a), (Bytes{7, 7}));
  ASSERT_EQ(List()->GetCount(), 2);
  EXPECT_EQ(List()->GetItemAt(1), mWnd->RowOf(a));
  EXPECT_FALSE(Ticked(a));
  EXPECT_TRUE(mWnd->SelectedFiles().empty());
  EXPECT_FALSE(Control(L"pushFile")->IsEnabled());

  // The sequences that used to reach the removed row.
  mWnd->SelectRow(b);
  mWnd->OnPushSucceed();
  mWnd->SelectRow(a);
  Click(Control(L"deleteFile"));
  EXPECT_EQ(mWnd->RowOf(a), nullptr);
  EXPECT_NE(mWnd->RowOf(b), nullptr);
}

// A copy that fails shows the toast below the window and keeps the old row
// of the same name; choosing the staged copy itself changes nothing.
TEST_F(FilePushWndTest, FailedCopyKeepsWhatWasThere) {
  const std::wstring a = Choose(L"a.txt", {1});
  const std::wstring locked = mSource.Write(L"a.txt", {5});
  HANDLE hold = ::CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(hold, INVALID_HANDLE_VALUE);
  mWnd->OnButtonUploadCallback(1, locked);
  ::CloseHandle(hold);
  EXPECT_NE(mWnd->RowOf(a), nullptr);
  EXPECT_EQ(List()->GetCount(), 1);
  ASSERT_TRUE(PumpUntil([] { return ::FindWindowW(L"UpdateToast", nullptr) != nullptr; }));
  HWND toast = ::FindWindowW(L"UpdateToast", nullptr);
  EXPECT_EQ(::GetWindow(toast, GW_OWNER), mHwnd);
  RECT toastRect, windowRect = mWnd->GetRectWithoutShadow();
  ::GetWindowRect(toast, &toastRect);
  EXPECT_EQ(toastRect.top, windowRect.bottom + 20);

  const int asked = mAsked;
  mWnd->OnButtonUploadCallback(1, a);
  EXPECT_EQ(mAsked, asked);
  EXPECT_EQ(fstest::ReadWholeFile(a), (Bytes{1}));
  EXPECT_EQ(List()->GetCount(), 1);
}

// The push list goes to the receiver; its acceptance unticks every row and
// keeps them, its refusal changes nothing; the receiver can fetch the files.
TEST_F(FilePushWndTest, PushReachesTheReceiverAndItsAnswersAct) {
  fake::FakeReceiver receiver;
  fstest::ReceiverLink link(receiver);
  ASSERT_TRUE(link.Ready());

  const std::wstring a = Choose(L"a.bin", fstest::Pattern(300, 1)), b = Choose(L"b.bin", fstest::Pattern(70, 2));
  mWnd->SelectRow(b);
  mWnd->SelectRow(a);
  Click(Control(L"pushFile"));
  auto push = receiver.WaitForMessage(TYPE_FILE_PUSH, 10000);
  ASSERT_TRUE(push);
  const std::string text(push->payload.begin(), push->payload.end());
  JsonItemPtr list(JsonParse(text.c_str(), nullptr));
  ASSERT_TRUE(list);
  ASSERT_EQ(JsonGetArraySize(list.get()), 2);
  EXPECT_STREQ(JsonGetStringValue(JsonGetObjectItem(JsonGetArrayItem(list.get(), 0), "fileName")), "b.bin");
  EXPECT_STREQ(JsonGetStringValue(JsonGetObjectItem(JsonGetArrayItem(list.get(), 0), "url")),
               "http://127.0.0.1:8080");

  // The receiver fetches the first file from the running server.
  const char* id = JsonGetStringValue(JsonGetObjectItem(JsonGetArrayItem(list.get(), 0), "fileId"));
  httplib::Client http("127.0.0.1", GetFilePushServer().Port());
  auto res = http.Get((std::string("/") + id).c_str(), {{"Range", "bytes=0-"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(Bytes(res->body.begin(), res->body.end()), fstest::Pattern(70, 2));
  // Another peer than the connected receiver gets nothing.
  const std::string refused = fstest::KeptConnection(GetFilePushServer().Port(), "127.0.0.2")
                                  .Exchange(std::string("GET /") + id + " HTTP/1.1\r\nHost: x\r\nRange: bytes=0-\r\n\r\n");
  EXPECT_EQ(refused.compare(0, 12, "HTTP/1.1 403"), 0) << refused;

  receiver.Send(TYPE_FILE_PUSH_FAIL, {});
  PumpUntil([] { return false; }, 300);
  EXPECT_TRUE(Ticked(a));
  EXPECT_TRUE(Control(L"pushFile")->IsEnabled());

  receiver.Send(TYPE_FILE_PUSH_OK, {});
  ASSERT_TRUE(PumpUntil([&] { return !Ticked(a); }));
  EXPECT_FALSE(Ticked(b));
  EXPECT_TRUE(mWnd->SelectedFiles().empty());
  EXPECT_FALSE(Control(L"pushFile")->IsEnabled());
  EXPECT_EQ(List()->GetCount(), 2);
  EXPECT_TRUE(PumpUntil([] { return ::FindWindowW(L"UpdateToast", nullptr) != nullptr; }));

}

// With the port taken the window still works, but a push would only earn a
// "started" answer for files nobody can fetch: it is not sent, and the
// failure toast shows instead.
TEST_F(FilePushWndTest, PushWithoutARunningServerIsNotSent) {
  ::DestroyWindow(mHwnd);
  dialogs_test::WaitGone(mHwnd);
  FilePushServer blocker(&fileIdToFileName, &FilePushReceiverAddress, &FilePushEncrypted);
  ASSERT_TRUE(blocker.Start("127.0.0.1", 0));
  FilePushWnd::SetServerEndpoint("127.0.0.1", blocker.Port());
  bool created = false;
  mHwnd = FilePushWnd::Show("http://127.0.0.1:8080", &created);
  mWnd = FormOf<FilePushWnd>(mHwnd);
  ASSERT_NE(mWnd, nullptr);

  fake::FakeReceiver receiver;
  fstest::ReceiverLink link(receiver);
  ASSERT_TRUE(link.Ready());
  const std::wstring a = Choose(L"a.txt", {1});
  mWnd->SelectRow(a);
  Click(Control(L"pushFile"));
  EXPECT_TRUE(PumpUntil([] { return ::FindWindowW(L"UpdateToast", nullptr) != nullptr; }));
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(receiver.CountOf(TYPE_FILE_PUSH), 0u);
  EXPECT_TRUE(Ticked(a));
}

// Yes and no of the replace question, and the administrator tip's button.
TEST(FilePushTips, ReplaceTipAnswersAndAdminTipCloses) {
  OwnerWindow owner;
  for (const wchar_t* button : {L"btn_ok", L"btn_cancel"}) {
    SCOPED_TRACE(button);
    std::wstring pressed = button;
    nbase::ThreadRegistry::PostDelayedTask(
        kThreadMain,
        [pressed] {
          PumpUntil([] { return ::FindWindowW(L"FileReplaceTip", nullptr) != nullptr; });
          if (auto* tip = FormOf<FileReplaceTip>(::FindWindowW(L"FileReplaceTip", nullptr))) {
            Click(tip->FindControlByName(pressed));
          }
        },
        nbase::TimeDelta::FromMilliseconds(50));
    EXPECT_EQ((new FileReplaceTip())->ShowModal(owner.hwnd()), pressed == L"btn_ok");
  }

  std::wstring text;
  nbase::ThreadRegistry::PostDelayedTask(
      kThreadMain,
      [&text] {
        PumpUntil([] { return ::FindWindowW(L"AdminTipForm", nullptr) != nullptr; });
        if (auto* tip = FormOf<AdminTipForm>(::FindWindowW(L"AdminTipForm", nullptr))) {
          text = TextOf(tip->FindControlByName(L"btn_ok"));
          Click(tip->FindControlByName(L"btn_ok"));
        }
      },
      nbase::TimeDelta::FromMilliseconds(50));
  (new AdminTipForm())->ShowModal(owner.hwnd());
  EXPECT_EQ(text, L"Got it");
  EXPECT_EQ(::FindWindowW(L"AdminTipForm", nullptr), nullptr);
}

}  // namespace
