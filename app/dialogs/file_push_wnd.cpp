/*
 * Stages files for the presenter and offers them to the receiver over HTTP. Opening the window
 * starts the file server and empties the staging folder in the background; a chosen file waits for
 * that cleanup, is copied into the folder and gets a row. The staged path identifies a file in
 * listItemMap (rows), map1 (ticked rows) and mSelectedFiles (tick order), so a change to one
 * usually has to reach the others. Pushing sends ids for the selection, and the ticks stay until
 * the success message comes back.
 */
#include "app/dialogs/file_push_wnd.h"

#include <shlobj.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "app/dialogs/file_push_server.h"
#include "app/dialogs/file_replace_tip.h"
#include "app/dialogs/file_type_table.h"
#include "app/dialogs/update_toast.h"
#include "app/shell/app_globals.h"
#include "base/log.h"
#include "engine/media/record_manager.h"
#include "engine/net/tv_window_messages.h"
#include "ui/controls/button.h"
#include "ui/controls/comp/async_modal_runner_manager.h"
#include "ui/controls/comp/file_dialog_ex.h"
#include "ui/controls/label.h"
#include "ui/controls/list_box.h"
#include "ui/controls/list_container_element.h"
#include "ui/core/global_resources.h"

namespace {

constexpr wchar_t kWindowName[] = L"FilePushWnd";
constexpr wchar_t kRowLayout[] = L"basic\\file_list_item.xml";

std::wstring g_stagingFolder;  // empty: g_fileShareFolder
std::string g_serverHost = "0.0.0.0";
// Host and port are read at each Start, so a changed endpoint does not move a server that is
// already running.
int g_serverPort = FilePushServer::kPort;
// Empty: FileReplaceTip asks the question.
std::function<bool(HWND)> g_confirmReplace;

// Cleanups of the staging folder still running. A copy into the folder
// waits for them, so a cleanup never deletes a copy made after it began.
std::mutex g_cleanupLock;
std::condition_variable g_cleanupDone;
// A count rather than a flag, because the cleanup begun when a window closes can still run when
// the next window begins its own. Guarded by g_cleanupLock.
int g_cleanupsRunning = 0;

void WaitForStagingCleanups() {
  std::unique_lock<std::mutex> lock(g_cleanupLock);
  g_cleanupDone.wait(lock, [] { return g_cleanupsRunning == 0; });
}

// "C:\Share" becomes "C:\Share\" and "C:\Share\" stays as it is. An empty folder stays empty: a
// lone backslash would name the root of the current drive.
std::wstring FolderWithSeparator(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder;
}

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// "<parent>Vazedu\FileShare\", made when missing; empty when it cannot be.
std::wstring ProductSubfolder(const std::wstring& parent) {
  if (parent.empty()) return std::wstring();
  std::wstring folder = FolderWithSeparator(parent) + L"Vazedu\\";
  // CreateDirectoryW makes one level at a time, hence the two calls. It also fails when the folder
  // exists, so the results are ignored and the IsDirectory check at the end decides.
  CreateDirectoryW(folder.c_str(), nullptr);
  folder += L"FileShare\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  return IsDirectory(folder) ? folder : std::wstring();
}

// The file-share folder made at start-up, else the product's folder under
// the local application data, else one of its own under the temporary
// folder. Never the temporary (or current) folder itself: the clean-up
// deletes every file in the staging folder.
std::wstring DefaultStagingFolder() {
  if (!g_fileShareFolder.empty()) return FolderWithSeparator(g_fileShareFolder);
  PWSTR local = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)) && local) {
    folder = ProductSubfolder(local);
  }
  // The shell's buffer has to be freed whether or not the call succeeded; CoTaskMemFree accepts
  // null.
  CoTaskMemFree(local);
  if (folder.empty()) {
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    // GetTempPathW returns 0 on failure and the size it needs when the buffer is too small; in
    // both cases folder stays empty.
    if (length > 0 && length <= MAX_PATH) folder = ProductSubfolder(temp);
  }
  if (folder.empty()) LogPrintf("no staging folder could be made\n");
  return folder;
}

// True for folders too, so a caller that wants a file must also ask IsDirectory.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Compares the absolute paths as text, ignoring case: "C:\Share\.\a.txt" and "c:\share\A.TXT" are
// the same file. A path that cannot be made absolute matches nothing.
bool SameFile(const std::wstring& a, const std::wstring& b) {
  wchar_t fullA[MAX_PATH * 2] = {}, fullB[MAX_PATH * 2] = {};
  if (!GetFullPathNameW(a.c_str(), MAX_PATH * 2, fullA, nullptr)) return false;
  if (!GetFullPathNameW(b.c_str(), MAX_PATH * 2, fullB, nullptr)) return false;
  return _wcsicmp(fullA, fullB) == 0;
}

}  // namespace

void FilePushWnd::SetStagingFolder(const std::wstring& folder) { g_stagingFolder = FolderWithSeparator(folder); }

// Worked out afresh on each call while no folder is set, which may create the default folders. The
// result ends in a backslash or is empty, so callers append a file name directly but must check
// for empty first.
std::wstring FilePushWnd::StagingFolder() {
  return g_stagingFolder.empty() ? DefaultStagingFolder() : g_stagingFolder;
}

void FilePushWnd::SetServerEndpoint(const std::string& host, int port) {
  g_serverHost = host;
  g_serverPort = port;
}

void FilePushWnd::SetReplaceConfirmer(std::function<bool(HWND)> confirm) { g_confirmReplace = std::move(confirm); }

HWND FilePushWnd::Show(const std::string& url, bool* created) {
  *created = false;
  // The window's class and title are the same string, so one lookup by both finds a window that is
  // already open; its url is then left as it was.
  HWND hwnd = FindWindowW(kWindowName, kWindowName);
  if (!hwnd) {
    auto* window = new FilePushWnd(url);
    hwnd = window->Create(nullptr, kWindowName, 0xCE0008, 0, true);
    if (hwnd) {
      *created = true;
      window->ShowWindow(true, true);
      window->CenterWindow();
    }
  }
  if (hwnd) SetForegroundWindow(hwnd);
  return hwnd;
}

FilePushWnd::FilePushWnd(const std::string& url) : mUrl(url) {}

FilePushWnd::~FilePushWnd() {
  recordManager.tvClient.SetFilePushHwnd(nullptr);
  // Start also returns false while another run is going. The flag keeps a window that started
  // nothing from stopping that run.
  if (mServerStarted) GetFilePushServer().Stop();
}

std::wstring FilePushWnd::GetLayoutFile() {
  // Windows language ids; any id without a case of its own gets the English layout.
  switch (g_uiLanguage) {
    case 1038:
      return L"file_push_wnd_Hungarian.xml";
    case 1041:
      return L"file_push_wnd_Japanese.xml";
    case 1042:
      return L"file_push_wnd_Korean.xml";
    case 2052:
      return L"file_push_wnd.xml";
    default:
      return L"file_push_wnd_en.xml";
  }
}

void FilePushWnd::InitWindow() {
  recordManager.tvClient.SetFilePushHwnd(GetHWND());
  // A failed start does not keep the window from opening: OnPushFileBtnClicked tries again before
  // it sends anything.
  mServerStarted = GetFilePushServer().Start(g_serverHost, g_serverPort);
  StartStagingCleanup(StagingFolder());

  if (ui::Box* root = GetRootControl()) {
    // Sees the clicks that bubble up from the whole window; OnClicked picks out the upload and
    // close buttons by name.
    root->AddBubbledEventHandler(ui::kEventAll,
                                 ToWeakCallback([this](ui::EventArgs* args) { return OnClicked(args); }));
  }
  // Each of these is null when the layout lacks the control or has another type under that name,
  // so every use checks first.
  filelist = dynamic_cast<ui::ListBox*>(FindControlByName(L"filelist"));
  deleteFile = dynamic_cast<ui::Button*>(FindControlByName(L"deleteFile"));
  pushFile = dynamic_cast<ui::Button*>(FindControlByName(L"pushFile"));
  if (deleteFile) {
    deleteFile->AddClickHandler(ToWeakCallback([this](ui::EventArgs* args) { return OnDelFileBtnClicked(args); }));
  }
  if (pushFile) {
    pushFile->AddClickHandler(ToWeakCallback([this](ui::EventArgs* args) { return OnPushFileBtnClicked(args); }));
  }
}

bool FilePushWnd::OnClicked(ui::EventArgs* args) {
  if (!args || args->mType != ui::kEventClick || !args->mSender) return true;
  const std::wstring name = args->mSender->GetName();
  if (name == L"upload") {
    OnButtonUpload();
  } else if (name == L"closebtn") {
    StartStagingCleanup(StagingFolder());
    Close(IDOK);
  }
  return true;
}

void FilePushWnd::StartStagingCleanup(const std::wstring& folder) {
  {
    // Counted here on the caller's thread, before the worker exists. Were the worker to count
    // itself, a file chosen at once could find the count at 0 and be copied into a folder about to
    // be emptied.
    std::lock_guard<std::mutex> lock(g_cleanupLock);
    ++g_cleanupsRunning;
  }
  // The thread is detached and may outlive the window, so it captures its own copy of the folder
  // and no this pointer.
  std::thread([folder] {
    DelFilePaths(folder);
    std::lock_guard<std::mutex> lock(g_cleanupLock);
    --g_cleanupsRunning;
    g_cleanupDone.notify_all();
  }).detach();
}

void FilePushWnd::DelFilePaths(const std::wstring& folder) {
  if (folder.empty()) {
    LogPrintf("staging folder unknown\n");
    return;
  }
  const std::wstring base = FolderWithSeparator(folder);
  WIN32_FIND_DATAW found = {};
  HANDLE find = FindFirstFileW((base + L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    LogPrintfW(L"staging folder empty or missing: %s\n", base.c_str());
    return;
  }
  do {
    // In a do-while loop continue jumps to the condition, so FindNextFileW still advances. This
    // also passes over the "." and ".." entries.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!DeleteFileW((base + found.cFileName).c_str())) {
      LogPrintfW(L"staged file not deleted: %s (%lu)\n", found.cFileName, GetLastError());
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

void FilePushWnd::OnButtonUpload() {
  auto dialog = std::make_unique<roz_comp::CFileDialogEx>();
  dialog->GetRecord().Flags = 0x8040E;
  dialog->GetRecord().hwndOwner = GetHWND();
  dialog->SetKind(roz_comp::CFileDialogEx::kKindOpen);
  dialog->SetCallback(ToWeakCallback([this](int ok, std::wstring path) { OnButtonUploadCallback(ok, path); }));
  // release() gives up ownership here: DoModal returns before the user has answered, and the
  // choice arrives in OnButtonUploadCallback.
  roz_comp::AsyncModalRunnerManager::GetInstance().DoModal(dialog.release());
}

void FilePushWnd::OnButtonUploadCallback(int ok, std::wstring path) {
  if (!ok || path.empty() || !Exists(path) || IsDirectory(path)) return;
  // For "C:\docs\plan.pdf" the last backslash is at index 7 and the name is "plan.pdf". Only the
  // name goes into the staged path, so files of the same name from two folders share one staged
  // path, and the second is treated as a replacement.
  const size_t slash = path.find_last_of(L'\\');
  const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  const std::wstring folder = StagingFolder();
  if (folder.empty()) {
    // A bare name would stage the copy in the current folder.
    ShowToast(L"STDID_FILE_FAIL", false, 2000);
    return;
  }
  const std::wstring staged = folder + name;
  // Has to precede the Exists check below as well as the copy; otherwise the user could be asked
  // to replace a file that the cleanup is about to delete.
  WaitForStagingCleanups();

  // The staged copy itself chosen again: it is already here.
  if (SameFile(path, staged)) {
    if (!listItemMap.count(staged)) AddRow(staged, path, name);
    return;
  }
  if (Exists(staged)) {
    const bool confirmed = g_confirmReplace ? g_confirmReplace(GetHWND()) : (new FileReplaceTip())->ShowModal(GetHWND());
    if (!confirmed) return;
  }
  // FALSE lets the copy overwrite an existing file; the question above has already been answered
  // by then.
  if (!CopyFileW(path.c_str(), staged.c_str(), FALSE)) {
    LogPrintfW(L"copy to the staging folder failed: %s (%lu)\n", path.c_str(), GetLastError());
    ShowToast(L"STDID_FILE_FAIL", false, 2000);
    return;
  }
  // The old row goes only once its replacement is in place.
  if (listItemMap.count(staged)) RemoveRow(staged);
  // RemoveRow also took the old path out of the selection, so a replaced file must be ticked again
  // before it can be pushed.
  AddRow(staged, path, name);
}

void FilePushWnd::AddRow(const std::wstring& staged, const std::wstring& source, const std::wstring& name) {
  if (!filelist) return;
  auto* row = new ui::ListContainerElement();
  ui::GlobalResources::FillBoxFromXml(row, kRowLayout);
  if (auto* select = dynamic_cast<ui::Button*>(FindChildByName(row, L"select_icon"))) {
    // The handlers capture the path by value and not the row pointer. SelectRow and DeselectRow
    // look the row up again and do nothing once it is gone.
    select->AddClickHandler(ToWeakCallback([this, staged](ui::EventArgs*) {
      SelectRow(staged);
      return true;
    }));
  }
  if (auto* unselect = dynamic_cast<ui::Button*>(FindChildByName(row, L"un_select_icon"))) {
    unselect->AddClickHandler(ToWeakCallback([this, staged](ui::EventArgs*) {
      DeselectRow(staged);
      return true;
    }));
  }
  filelist->Add(row);
  if (auto* image = FindChildByName(row, L"file_bkimage")) image->SetBkImage(GetFileBkImage(staged, source));
  if (auto* label = dynamic_cast<ui::Label*>(FindChildByName(row, L"filename"))) label->SetText(name);
  listItemMap[staged] = row;
}

// |staged| must not refer to a string held in listItemMap, map1 or mSelectedFiles, since the
// erasures below would destroy it while it is still in use. The element leaves the list last, when
// no map points to it any more.
void FilePushWnd::RemoveRow(const std::wstring& staged) {
  auto row = listItemMap.find(staged);
  if (row == listItemMap.end()) return;
  ui::ListContainerElement* element = row->second;
  listItemMap.erase(row);
  map1.erase(staged);
  mSelectedFiles.erase(std::remove(mSelectedFiles.begin(), mSelectedFiles.end(), staged), mSelectedFiles.end());
  if (filelist) filelist->Remove(element);
  if (mSelectedFiles.empty()) DisablePushButtons();
}

ui::ListContainerElement* FilePushWnd::RowOf(const std::wstring& staged) const {
  auto row = listItemMap.find(staged);
  return row == listItemMap.end() ? nullptr : row->second;
}

void FilePushWnd::SetTicked(const std::wstring& staged, bool ticked) {
  ui::ListContainerElement* row = RowOf(staged);
  if (!row) return;
  if (auto* select = FindChildByName(row, L"select_icon")) select->SetVisible(!ticked);
  if (auto* unselect = FindChildByName(row, L"un_select_icon")) unselect->SetVisible(ticked);
}

void FilePushWnd::SelectRow(const std::wstring& staged) {
  ui::ListContainerElement* row = RowOf(staged);
  if (!row) return;
  SetTicked(staged, true);
  // Keeps each path once and in tick order: ticking A, B and then A again leaves A, B.
  if (std::find(mSelectedFiles.begin(), mSelectedFiles.end(), staged) == mSelectedFiles.end()) {
    mSelectedFiles.push_back(staged);
  }
  map1[staged] = row;
  EnablePushButtons();
}

void FilePushWnd::DeselectRow(const std::wstring& staged) {
  if (!RowOf(staged)) return;
  SetTicked(staged, false);
  mSelectedFiles.erase(std::remove(mSelectedFiles.begin(), mSelectedFiles.end(), staged), mSelectedFiles.end());
  map1.erase(staged);
  if (mSelectedFiles.empty()) {
    DisablePushButtons();
  } else {
    EnablePushButtons();
  }
}

void FilePushWnd::EnablePushButtons() {
  for (ui::Button* button : {deleteFile, pushFile}) {
    if (!button) continue;
    button->SetEnabled(true);
    button->SetClass(L"btn_global_blue72x38");
  }
}

void FilePushWnd::DisablePushButtons() {
  for (ui::Button* button : {deleteFile, pushFile}) {
    if (!button) continue;
    button->SetEnabled(false);
    button->SetClass(L"btn_global_blue72x38_disable");
  }
}

bool FilePushWnd::OnDelFileBtnClicked(ui::EventArgs*) {
  // A copy, because RemoveRow erases from mSelectedFiles while the loop runs.
  const std::vector<std::wstring> selected = mSelectedFiles;
  for (const std::wstring& path : selected) {
    // The row goes even when the file could not be deleted; the file then stays in the folder for
    // a later cleanup to try.
    if (!DeleteFileW(path.c_str())) LogPrintfW(L"staged file not deleted: %s\n", path.c_str());
    RemoveRow(path);
  }
  mSelectedFiles.clear();
  DisablePushButtons();
  return true;
}

bool FilePushWnd::OnPushFileBtnClicked(ui::EventArgs*) {
  if (mSelectedFiles.empty()) return true;
  FilePushServer& server = GetFilePushServer();
  // Start stands left of the || so that it is always called; the right side keeps an earlier
  // success from being forgotten when this attempt fails.
  if (!server.IsListening()) mServerStarted = server.Start(g_serverHost, g_serverPort) || mServerStarted;
  if (!server.IsListening()) {
    // The receiver could not fetch anything; a push would only report a
    // start that never comes.
    LogPrintf("file server not running: push not sent\n");
    ShowToast(L"STDID_FILE_FAIL", false, 2000);
    return true;
  }
  static const FileIdSource idSource = DefaultFileIdSource();
  // Fills fileIdToFileName with the ids before the list goes out, so the receiver can fetch as
  // soon as it has the list. An empty result sends nothing.
  const std::string list = BuildFilePushList(mSelectedFiles, mUrl, &fileIdToFileName, idSource);
  if (!list.empty()) SendFilePushList(list);
  return true;
}

void FilePushWnd::OnPushSucceed() {
  mSelectedFiles.clear();
  // SetTicked only changes the icons. DeselectRow would erase from map1 while this loop walks it.
  for (const auto& entry : map1) SetTicked(entry.first, false);
  // Every row is unticked now; keeping them here would only leave entries
  // that a later replace or delete has to chase.
  map1.clear();
  DisablePushButtons();
}

void FilePushWnd::ShowToast(const std::wstring& textId, bool showClose, int closeAfterMs) {
  auto* toast = new UpdateToast(textId, L"msg_edition_toast.xml", showClose, true);
  // After a failed show the toast is not touched again.
  if (!toast->ShowToast(GetHWND())) return;
  toast->SetAutoClose(closeAfterMs);
  toast->CenterAtTop(GetRectWithoutShadow().bottom + 20);
  toast->SetTextColor(L"white");
}

LRESULT FilePushWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_FILE_PUSH_SUCCEEDED) {
    ShowToast(L"STRID_FILE_SUCCEED", true, 5000);
    OnPushSucceed();
  } else if (message == WM_FILE_PUSH_FAILED) {
    // The ticks are left alone, so the same selection can be pushed again.
    LogPrintf("the receiver refused the push list\n");
  }
  return ui::WindowImplBase::HandleMessage(message, wParam, lParam);
}
