// The window in which the presenter stages files and pushes them to the
// connected receiver: each chosen file is copied into the staging folder and
// shown as a tile; ticked tiles are pushed (their ids go into the file
// server's table and the list goes to the receiver) or deleted. The file
// server runs while the window exists.
//
// At most one window exists (class and title "FilePushWnd"). Rows are found
// by their staged path, so no state refers to a row once it is removed.
// UI thread only; made with new, it deletes itself with its window.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/dialogs/file_push_list.h"
#include "ui/controls/button.h"
#include "ui/core/window_impl_base.h"

namespace ui {
class ListBox;
class ListContainerElement;
}  // namespace ui

class FilePushWnd : public ui::WindowImplBase {
 public:
  // What the casting page's file-push button does once the firewall step
  // passed: brings an open window to the front, or makes, shows and centres
  // a new one for |url| ("http://<address>:8080"). |created| tells which.
  // The window's handle; null when it could not be made.
  static HWND Show(const std::string& url, bool* created);

  explicit FilePushWnd(const std::string& url);
  ~FilePushWnd() override;

  std::wstring GetWndClassName() const override { return L"FilePushWnd"; }
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitWindow() override;
  std::wstring GetLayoutFolder() override { return L"basic"; }
  std::wstring GetLayoutFile() override;

  bool OnClicked(ui::EventArgs* args);
  void OnButtonUpload();
  // The file dialog's answer: ok non-zero when a file was chosen.
  void OnButtonUploadCallback(int ok, std::wstring path);
  void SelectRow(const std::wstring& staged);
  void DeselectRow(const std::wstring& staged);
  bool OnDelFileBtnClicked(ui::EventArgs* args);
  bool OnPushFileBtnClicked(ui::EventArgs* args);
  void OnPushSucceed();
  void EnablePushButtons();
  void DisablePushButtons();

  // Deletes every file directly in |folder| (failures only logged).
  static void DelFilePaths(const std::wstring& folder);

  // Ticked staged paths in tick order, and the row of a staged path.
  const std::vector<std::wstring>& SelectedFiles() const { return mSelectedFiles; }
  ui::ListContainerElement* RowOf(const std::wstring& staged) const;
  size_t RowCount() const { return listItemMap.size(); }

  // Seams. The staging folder (by default g_fileShareFolder, else
  // "Vazedu\FileShare\" under the local application data or, without one,
  // under the temporary folder; with a trailing backslash; empty when none
  // can be made); the server's address (0.0.0.0:8080); the replace question
  // (FileReplaceTip).
  static void SetStagingFolder(const std::wstring& folder);
  static std::wstring StagingFolder();
  static void SetServerEndpoint(const std::string& host, int port);
  static void SetReplaceConfirmer(std::function<bool(HWND owner)> confirm);

 private:
  void AddRow(const std::wstring& staged, const std::wstring& source, const std::wstring& name);
  void RemoveRow(const std::wstring& staged);
  void SetTicked(const std::wstring& staged, bool ticked);
  void ShowToast(const std::wstring& textId, bool showClose, int closeAfterMs);
  // Starts a cleanup of the staging folder on a thread of its own.
  static void StartStagingCleanup(const std::wstring& folder);

  std::string mUrl;
  ui::ListBox* filelist = nullptr;
  ui::Button* deleteFile = nullptr;
  ui::Button* pushFile = nullptr;
  // Staged path of every row ticked since it was last unticked or removed.
  std::map<std::wstring, ui::ListContainerElement*> map1;
  // Staged path of every row in filelist.
  std::map<std::wstring, ui::ListContainerElement*> listItemMap;
  std::vector<std::wstring> mSelectedFiles;
  bool mServerStarted = false;
};
