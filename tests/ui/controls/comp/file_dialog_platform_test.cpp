// The platform's open dialog run through the modal runners, driven from the
// test thread as a user would: find the dialog, type a path, press a button.
#include <windows.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "tests/ui/controls/comp/comp_test_support.h"
#include "ui/controls/comp/async_modal_runner_manager.h"
#include "ui/controls/comp/file_dialog_ex.h"

namespace roz_comp::test {
namespace {

// The program's flags for its upload dialog.
constexpr DWORD kUploadFlags = 0x8040E;

BOOL CALLBACK FindDialogProc(HWND hwnd, LPARAM param) {
  DWORD process = 0;
  ::GetWindowThreadProcessId(hwnd, &process);
  wchar_t name[16] = {};
  ::GetClassNameW(hwnd, name, 16);
  if (process != ::GetCurrentProcessId() || std::wstring(name) != L"#32770" ||
      !::IsWindowVisible(hwnd)) {
    return TRUE;
  }
  *reinterpret_cast<HWND*>(param) = hwnd;
  return FALSE;
}

// The visible dialog window of this process, null when none.
HWND FindDialog() {
  HWND found = nullptr;
  ::EnumWindows(&FindDialogProc, reinterpret_cast<LPARAM>(&found));
  return found;
}

std::wstring LongPath(const std::wstring& path) {
  wchar_t full[MAX_PATH] = {};
  const DWORD length = ::GetLongPathNameW(path.c_str(), full, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(full) : path;
}

class FileDialogPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mUi.StartOwnThread(nbase::kLoopUI));
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    mFile = std::wstring(temp) + L"vz_upload_" + std::to_wstring(::GetCurrentProcessId()) +
            L".txt";
    HANDLE file = ::CreateFileW(mFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ::CloseHandle(file);
  }
  void TearDown() override {
    mManager.EndAll();
    ::DeleteFileW(mFile.c_str());
  }

  // Opens the upload dialog as the program does and waits for its window.
  HWND Open() {
    auto dialog = std::make_unique<CFileDialogEx>();
    dialog->GetRecord().Flags = kUploadFlags;
    dialog->SetKind(CFileDialogEx::kKindOpen);
    dialog->SetCallback([this](int ok, std::wstring path) {
      std::lock_guard<std::mutex> guard(mMutex);
      ++mCalls;
      mOk = ok;
      mPath = path;
      mThread = ::GetCurrentThreadId();
    });
    EXPECT_TRUE(mManager.DoModal(dialog.release()));
    HWND found = nullptr;
    WaitUntil([&found] { return (found = FindDialog()) != nullptr; });
    return found;
  }

  int Calls() {
    std::lock_guard<std::mutex> guard(mMutex);
    return mCalls;
  }

  AsyncModalRunnerManager mManager;
  std::wstring mFile;
  std::mutex mMutex;
  int mCalls = 0;
  int mOk = -1;
  std::wstring mPath;
  DWORD mThread = 0;
  // Last: stopped first, while what its tasks touch still exists.
  StandInUiThread mUi;
};

TEST_F(FileDialogPlatformTest, ChoosingOneFileCallsBackOnceWithItsFullPath) {
  const HWND dialog = Open();
  ASSERT_NE(dialog, nullptr);
  // Typed into the file name field, then Open.
  HWND field = ::GetDlgItem(dialog, cmb13);
  if (!field) field = ::GetDlgItem(dialog, edt1);
  ASSERT_NE(field, nullptr);
  DWORD_PTR unused = 0;
  ::SendMessageTimeoutW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(mFile.c_str()),
                        SMTO_NORMAL, kLongWaitMs, &unused);
  ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);

  ASSERT_TRUE(WaitUntil([this] { return Calls() > 0; }));
  EXPECT_TRUE(WaitUntil([this] { return mManager.GetRunnerCount() == 0; }));
  std::lock_guard<std::mutex> guard(mMutex);
  EXPECT_EQ(mCalls, 1);
  EXPECT_EQ(mOk, TRUE);
  EXPECT_EQ(_wcsicmp(LongPath(mPath).c_str(), LongPath(mFile).c_str()), 0) << mPath;
  EXPECT_EQ(mThread, mUi.thread_id());
}

TEST_F(FileDialogPlatformTest, CancellingCallsBackOnceWithFalse) {
  const HWND dialog = Open();
  ASSERT_NE(dialog, nullptr);
  ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);

  ASSERT_TRUE(WaitUntil([this] { return Calls() > 0; }));
  EXPECT_TRUE(WaitUntil([this] { return mManager.GetRunnerCount() == 0; }));
  std::lock_guard<std::mutex> guard(mMutex);
  EXPECT_EQ(mCalls, 1);
  EXPECT_EQ(mOk, FALSE);
  EXPECT_EQ(mPath, L"");
}

TEST_F(FileDialogPlatformTest, EndingAllWhileTheDialogIsOpenClosesIt) {
  const HWND dialog = Open();
  ASSERT_NE(dialog, nullptr);

  mManager.EndAll();  // as the program's shutdown does

  EXPECT_FALSE(::IsWindow(dialog));
  EXPECT_EQ(mManager.GetRunnerCount(), 0u);
  // The ended dialog still reports, as cancelled (the platform's dialog may
  // say it succeeded, but it has no file).
  ASSERT_TRUE(WaitUntil([this] { return Calls() > 0; }));
  std::lock_guard<std::mutex> guard(mMutex);
  EXPECT_EQ(mOk, FALSE);
  EXPECT_EQ(mPath, L"");
}

}  // namespace
}  // namespace roz_comp::test
