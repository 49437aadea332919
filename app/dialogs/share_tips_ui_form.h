// The screen-cast invitation: "<receiver> wants ..." with Accept and
// Refuse. The answer goes to an optional callback (0 accepted, 1 refused)
// and into a result record that pollers on other threads hold by shared
// pointer, so they may read it after the form is gone. Shown with
// ShowOwnerModal. Made with new; it deletes itself with its window. UI
// thread only (the result record: any thread).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "ui/core/window_impl_base.h"

// What happened to one invitation; each byte goes from 0 to 1 once.
struct ShareTipsResult {
  std::atomic<uint8_t> clickedAccept{0};
  std::atomic<uint8_t> clickedRefuse{0};
  std::atomic<uint8_t> closed{0};  // the window got WM_CLOSE
};

class ShareTipsUIForm : public ui::WindowImplBase {
 public:
  using ResultCallback = void (*)(int result);

  ShareTipsUIForm();

  std::wstring GetWndClassName() const override { return L"ShareTipsUIForm"; }
  void InitWindow() override;
  LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  std::wstring GetLayoutFolder() override { return L"msg"; }
  std::wstring GetLayoutFile() override { return L"ShareTipsUIForm.xml"; }

  void SetResultCallback(ResultCallback callback) { mCallback = callback; }
  // The record of this invitation; valid for as long as it is held.
  std::shared_ptr<ShareTipsResult> GetResult() const { return mResult; }
  const std::wstring& GetTitleText() const { return mTitle; }
  const std::wstring& GetContentText() const { return mContent; }

 private:
  void Answer(bool accepted);

  std::wstring mTitle;
  std::wstring mContent;
  ResultCallback mCallback = nullptr;
  std::shared_ptr<ShareTipsResult> mResult;
};
