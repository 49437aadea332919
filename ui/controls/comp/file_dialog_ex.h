// The platform's open and save file dialogs as a ModalWndBase, to be run by
// roz_comp::AsyncModalRunnerManager on a thread of its own. The outcome
// reaches the UI thread (kThreadMain) as a posted call of the result
// callback with (ok, path): ok is the dialog function's result, path the
// chosen file, or for a multiple selection one call per chosen file that
// exists. A cancelled dialog calls back once with ok FALSE, and so does one
// that ends without a path whatever the dialog function said.
//
// Filled on the UI thread, then handed to DoModal, which takes it:
//   auto dialog = std::make_unique<roz_comp::CFileDialogEx>();
//   dialog->GetRecord().Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | ...;
//   dialog->SetKind(roz_comp::CFileDialogEx::kKindOpen);
//   dialog->SetCallback(MakeWeakCallback(...));  // runs on the UI thread
//   AsyncModalRunnerManager::GetInstance().DoModal(dialog.release());
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <cstddef>
#include <functional>
#include <string>

#include "ui/controls/comp/modal_wnd_base.h"

namespace roz_comp {

class CFileDialogEx : public ModalWndBase {
 public:
  enum DialogKind { kKindOpen = 1, kKindSave = 2 };
  static constexpr size_t kDefaultExtensionSize = 64;  // characters
  static constexpr size_t kFilterSize = 260;
  static constexpr size_t kFileSize = 260;

  using ResultCallback = std::function<void(int ok, std::wstring path)>;
  // GetOpenFileNameW's shape; tests put their own in.
  using DialogFunction = BOOL(WINAPI*)(LPOPENFILENAMEW);

  // A zeroed record whose size, buffers and file buffer length are set; the
  // buffers are empty (no filter, no default extension, no file name).
  CFileDialogEx();
  ~CFileDialogEx() override;
  CFileDialogEx(const CFileDialogEx&) = delete;
  CFileDialogEx& operator=(const CFileDialogEx&) = delete;

  // Kind 1 shows the open dialog, kind 2 the save dialog, any other kind
  // nothing (and no callback).
  void Run() override;

  // The record for what the setters leave: flags, owner, title, ...
  OPENFILENAMEW& GetRecord() { return mRecord; }
  int GetKind() const { return mKind; }
  void SetKind(int kind) { mKind = kind; }
  void SetCallback(const ResultCallback& callback) { mCallback = callback; }

  // Buffer contents, cut to fit with their terminators. The filter holds
  // pairs of description and pattern, each ended by a zero character, e.g.
  // std::wstring(L"Text\0*.txt\0", 11).
  void SetDefaultExtension(const std::wstring& extension);
  void SetFilter(const std::wstring& filter);
  void SetFileName(const std::wstring& name);
  const wchar_t* GetFileBuffer() const { return mFile; }

  // The functions behind the two kinds (the platform's by default).
  void SetDialogFunctions(DialogFunction open, DialogFunction save);

 private:
  // One call of the callback with (ok, path), on the UI thread.
  void PostResult(int ok, const std::wstring& path) const;
  // The file buffer's strings after a multiple selection.
  void PostMultipleSelection(int ok) const;

  OPENFILENAMEW mRecord = {};
  wchar_t mDefaultExtension[kDefaultExtensionSize] = {};
  wchar_t mFilter[kFilterSize] = {};
  wchar_t mFile[kFileSize] = {};
  int mKind = 0;
  ResultCallback mCallback;
  DialogFunction mOpenFunction = nullptr;
  DialogFunction mSaveFunction = nullptr;
};

}  // namespace roz_comp
