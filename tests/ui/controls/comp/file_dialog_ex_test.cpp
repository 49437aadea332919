#include "ui/controls/comp/file_dialog_ex.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/ui/controls/comp/comp_test_support.h"

namespace roz_comp::test {
namespace {

using namespace std::string_literals;

// What the scripted dialog functions answer and what they saw.
struct DialogScript {
  BOOL result = TRUE;
  std::wstring buffer;  // written into the file buffer, zeros included
  // Compared by address only, to show that the dialog passes its own record and not a copy.
  const OPENFILENAMEW* seen = nullptr;
  int openCalls = 0;
  int saveCalls = 0;
};

// Static because the dialog functions receive nothing but the record, so a test has no argument
// through which to hand them a script of its own.
DialogScript& Script() {
  static DialogScript script;
  return script;
}

// Copies at most nMaxFile characters and adds no terminator, so a script must carry its own zeros.
// An empty script leaves the file buffer as it was, which lets a preset name come back after a
// cancel.
void Answer(LPOPENFILENAMEW record) {
  Script().seen = record;
  const std::wstring& text = Script().buffer;
  for (size_t i = 0; i < text.size() && i < record->nMaxFile; ++i) record->lpstrFile[i] = text[i];
}

BOOL WINAPI ScriptedOpen(LPOPENFILENAMEW record) {
  ++Script().openCalls;
  Answer(record);
  return Script().result;
}

BOOL WINAPI ScriptedSave(LPOPENFILENAMEW record) {
  ++Script().saveCalls;
  Answer(record);
  return Script().result;
}

// The arguments of one callback, with the id of the thread it ran on.
struct Result {
  int ok;
  std::wstring path;
  DWORD thread;
};

class FileDialogExTest : public ::testing::Test {
 protected:
  void SetUp() override { Script() = DialogScript(); }

  // A dialog with the scripted functions, as the program fills one.
  static std::unique_ptr<CFileDialogEx> MakeDialog(int kind, DWORD flags = 0x8040E) {
    auto dialog = std::make_unique<CFileDialogEx>();
    dialog->SetDialogFunctions(&ScriptedOpen, &ScriptedSave);
    dialog->SetKind(kind);
    dialog->GetRecord().Flags = flags;
    return dialog;
  }

  // Runs the dialog here (as its runner thread would) and collects the
  // calls posted to a stand-in UI thread, whose id goes to uiThread.
  static std::vector<Result> RunAndCollect(CFileDialogEx& dialog, DWORD* uiThread = nullptr) {
    // The callback holds references to these two locals. The UI thread is declared after them, so
    // it is destroyed first, and no posted call can reach them once they are gone.
    std::mutex mutex;
    std::vector<Result> results;
    dialog.SetCallback([&mutex, &results](int ok, std::wstring path) {
      std::lock_guard<std::mutex> guard(mutex);
      results.push_back(Result{ok, path, ::GetCurrentThreadId()});
    });
    StandInUiThread ui;
    EXPECT_TRUE(ui.StartOwnThread(nbase::kLoopUI));
    if (uiThread) *uiThread = ui.thread_id();
    dialog.Run();
    // The stand-in UI thread runs what was posted before it stops.
    ui.Stop();
    std::lock_guard<std::mutex> guard(mutex);
    return results;
  }

  // A folder of the temporary folder with the given files in it.
  std::wstring MakeFolder(const std::vector<std::wstring>& files) {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // The process id keeps test processes that run at the same time out of each other's folder.
    mFolder = std::wstring(temp) + L"vz_comp_" + std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(mFolder.c_str(), nullptr);
    for (const std::wstring& name : files) {
      const std::wstring path = mFolder + L"\\" + name;
      HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
      ::CloseHandle(file);
      mFiles.push_back(path);
    }
    return mFolder;
  }

  void TearDown() override {
    // Files go first, since RemoveDirectoryW fails on a folder that is not empty.
    for (const std::wstring& path : mFiles) ::DeleteFileW(path.c_str());
    if (!mFolder.empty()) ::RemoveDirectoryW(mFolder.c_str());
  }

  std::wstring mFolder;
  std::vector<std::wstring> mFiles;
};

TEST_F(FileDialogExTest, TheRecordPointsIntoTheDialogsOwnBuffers) {
  CFileDialogEx dialog;
  // Taken once and read again after the setters, so they have to update this same record.
  OPENFILENAMEW& record = dialog.GetRecord();
  EXPECT_EQ(record.lStructSize, sizeof(OPENFILENAMEW));
  EXPECT_EQ(record.lpstrFile, dialog.GetFileBuffer());
  EXPECT_EQ(record.nMaxFile, CFileDialogEx::kFileSize);
  ASSERT_NE(record.lpstrFilter, nullptr);
  ASSERT_NE(record.lpstrDefExt, nullptr);
  EXPECT_EQ(record.lpstrFilter[0], L'\0');  // no filter
  EXPECT_EQ(record.lpstrDefExt[0], L'\0');
  EXPECT_EQ(record.Flags, 0u);
  EXPECT_EQ(record.hwndOwner, nullptr);

  // The s suffix keeps the embedded zeros; as a plain literal the filter would end after "Text".
  dialog.SetFilter(L"Text\0*.txt\0"s);
  dialog.SetDefaultExtension(L"txt");
  EXPECT_STREQ(record.lpstrFilter, L"Text");
  // "Text" and its zero take indexes 0 to 4, so the pattern starts at 5. It ends with the zero at
  // 10, and the second zero at 11 closes the list.
  EXPECT_STREQ(record.lpstrFilter + 5, L"*.txt");
  EXPECT_EQ(record.lpstrFilter[11], L'\0');  // the list's end
  EXPECT_STREQ(record.lpstrDefExt, L"txt");

  // A name too long for the buffer is cut, and still terminated.
  dialog.SetFileName(std::wstring(1000, L'x'));
  // Characters 0 to kFileSize - 3 are kept, so the first zero stands at kFileSize - 2.
  EXPECT_EQ(std::wstring(dialog.GetFileBuffer()).size(), CFileDialogEx::kFileSize - 2);
}

TEST_F(FileDialogExTest, OneChosenFileCallsBackOnceOnTheUiThread) {
  auto dialog = MakeDialog(CFileDialogEx::kKindOpen);
  Script().buffer = L"C:\\docs\\slides.pptx\0"s;

  DWORD uiThread = 0;
  const std::vector<Result> results = RunAndCollect(*dialog, &uiThread);

  EXPECT_EQ(Script().openCalls, 1);
  EXPECT_EQ(Script().seen, &dialog->GetRecord());
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].ok, TRUE);
  EXPECT_EQ(results[0].path, L"C:\\docs\\slides.pptx");
  EXPECT_EQ(results[0].thread, uiThread);
}

TEST_F(FileDialogExTest, CancellingCallsBackOnceWithFalseAndTheBuffersText) {
  // The script's buffer stays empty here, so the path reported is whatever SetFileName left in the
  // file buffer.
  for (const wchar_t* preset : {L"", L"report.txt"}) {
    auto dialog = MakeDialog(CFileDialogEx::kKindOpen);
    dialog->SetFileName(preset);
    Script().result = FALSE;

    const std::vector<Result> results = RunAndCollect(*dialog);

    ASSERT_EQ(results.size(), 1u) << preset;
    EXPECT_EQ(results[0].ok, FALSE);
    EXPECT_EQ(results[0].path, preset);
  }
}

// Success counts only with a path: TRUE with an empty buffer has to arrive as FALSE. Both flag
// sets are tried with both kinds, four runs in all, because single and multiple selection lay out
// the buffer differently.
TEST_F(FileDialogExTest, ASuccessWithoutAPathIsReportedAsFailure) {
  for (DWORD flags : {DWORD{0x8040E}, DWORD{OFN_EXPLORER | OFN_ALLOWMULTISELECT}}) {
    for (int kind : {CFileDialogEx::kKindOpen, CFileDialogEx::kKindSave}) {
      Script() = DialogScript();
      auto dialog = MakeDialog(kind, flags);
      Script().result = TRUE;  // as a dialog ended by WM_QUIT may answer

      const std::vector<Result> results = RunAndCollect(*dialog);

      ASSERT_EQ(results.size(), 1u) << kind;
      EXPECT_EQ(results[0].ok, FALSE) << kind;
      EXPECT_EQ(results[0].path, L"") << kind;
    }
  }
}

TEST_F(FileDialogExTest, AMultipleSelectionCallsBackOncePerFileThatStillExists) {
  const std::wstring folder = MakeFolder({L"a.txt", L"c.txt", L"d e.txt"});
  auto dialog = MakeDialog(CFileDialogEx::kKindOpen, OFN_EXPLORER | OFN_ALLOWMULTISELECT);
  // The folder comes first, then the bare names, each ended by a zero, with an extra zero closing
  // the list. Four names are listed but only three files were created, so three calls follow in
  // list order, each path being folder, backslash and name.
  Script().buffer = folder + L"\0a.txt\0b.txt\0c.txt\0d e.txt\0\0"s;

  DWORD uiThread = 0;
  const std::vector<Result> results = RunAndCollect(*dialog, &uiThread);

  // b.txt is gone: skipped.
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].path, folder + L"\\a.txt");
  EXPECT_EQ(results[1].path, folder + L"\\c.txt");
  EXPECT_EQ(results[2].path, folder + L"\\d e.txt");
  for (const Result& result : results) {
    EXPECT_EQ(result.ok, TRUE);
    EXPECT_EQ(result.thread, uiThread);
  }
}

TEST_F(FileDialogExTest, AMultipleSelectionOfOneFileGivesItsPathAsItIs) {
  auto dialog = MakeDialog(CFileDialogEx::kKindOpen, OFN_EXPLORER | OFN_ALLOWMULTISELECT);
  // One chosen file: the full path alone, not checked for existence.
  Script().buffer = L"C:\\nowhere\\one.txt\0\0"s;

  const std::vector<Result> results = RunAndCollect(*dialog);

  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].path, L"C:\\nowhere\\one.txt");
}

TEST_F(FileDialogExTest, AFullBufferIsReadNoFurtherThanItsEnd) {
  auto dialog = MakeDialog(CFileDialogEx::kKindOpen, OFN_EXPLORER | OFN_ALLOWMULTISELECT);
  // Not a single terminator in the whole buffer.
  Script().buffer = std::wstring(CFileDialogEx::kFileSize, L'y');

  const std::vector<Result> results = RunAndCollect(*dialog);

  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].path, std::wstring(CFileDialogEx::kFileSize, L'y'));
}

TEST_F(FileDialogExTest, TheKindPicksTheDialog) {
  struct Case {
    int kind;
    int openCalls;
    int saveCalls;
    size_t results;
  } const cases[] = {{CFileDialogEx::kKindOpen, 1, 0, 1},
                     {CFileDialogEx::kKindSave, 0, 1, 1},
                     {0, 0, 0, 0},
                     {3, 0, 0, 0}};
  for (const Case& c : cases) {
    Script() = DialogScript();
    auto dialog = MakeDialog(c.kind);
    Script().buffer = L"C:\\out.bin\0"s;

    const std::vector<Result> results = RunAndCollect(*dialog);

    EXPECT_EQ(Script().openCalls, c.openCalls) << c.kind;
    EXPECT_EQ(Script().saveCalls, c.saveCalls) << c.kind;
    EXPECT_EQ(results.size(), c.results) << c.kind;
  }
}

TEST_F(FileDialogExTest, WithoutAUiThreadTheResultIsDropped) {
  auto dialog = MakeDialog(CFileDialogEx::kKindOpen);
  int calls = 0;
  dialog->SetCallback([&calls](int, std::wstring) { ++calls; });
  Script().buffer = L"C:\\a.txt\0"s;
  // The dialog itself still opens, as the count below shows; only the callback is lost, and it is
  // not run on the calling thread instead.
  dialog->Run();  // nothing registered under kThreadMain
  EXPECT_EQ(Script().openCalls, 1);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace roz_comp::test
