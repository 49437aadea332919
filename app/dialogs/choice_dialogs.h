// The settings menu's two choice dialogs: the casting resolution (Auto,
// 1080P, 720P, 2K) and the room-device ("ZADE") reminder, or the note that
// the room-device drivers are installed. Each tells the main window when it
// closes (WM_RESOLUTION_CHOSEN, WM_ZADE_REMINDER_CHOSEN to g_basicFormHwnd);
// the choice changes only through the confirm button. UI thread only.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "app/dialogs/choice_item_provider.h"
#include "app/dialogs/dui_message_box.h"

namespace ui {
class VirtualTileBox;
}

class DuiSysResolutionDialog : public DuiMessageBox {
 public:
  DuiSysResolutionDialog();

  void InitWindow() override;
  LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  void OnEscape() override { OnCancel(nullptr); }

  ResolutionItemProvider* GetProvider() const { return mProvider.get(); }
  int GetChosenIndex() const { return mChosenIndex; }
  const std::wstring& GetChosenText() const { return mChosenText; }
  SIZE GetChosenSize() const { return SIZE{mChosenWidth, mChosenHeight}; }

 private:
  bool OnSelect(ui::EventArgs* args);
  bool OnConfirm(ui::EventArgs* args);
  bool OnCancel(ui::EventArgs* args);

  ui::VirtualTileBox* mList = nullptr;
  std::unique_ptr<ResolutionItemProvider> mProvider;
  std::wstring mChosenText;
  int mChosenWidth = 0;
  int mChosenHeight = 0;
  int mChosenIndex = 0;
};

class DuiSysZADEDialog : public DuiMessageBox {
 public:
  // installed: the drivers are present; the dialog only says so.
  explicit DuiSysZADEDialog(bool installed);

  void InitWindow() override;
  LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  // As Cancel (the note of installed drivers, which has only its OK,
  // just closes).
  void OnEscape() override { OnCancel(nullptr); }

  ZADEItemProvider* GetProvider() const { return mProvider.get(); }
  int GetChosenIndex() const { return mChosenIndex; }
  int GetChosenValue() const { return mChosenValue; }

 private:
  bool OnSelect(ui::EventArgs* args);
  bool OnConfirm(ui::EventArgs* args);
  bool OnCancel(ui::EventArgs* args);

  ui::Control* mTip = nullptr;
  ui::Control* mTipFiller = nullptr;
  ui::VirtualTileBox* mList = nullptr;
  std::unique_ptr<ZADEItemProvider> mProvider;
  std::wstring mChosenText;
  int mChosenValue = 0;
  int mChosenIndex = 0;
  bool mInstalled;
};

// Replaceable pieces of the room-device dialog (tests).
struct ChoiceDialogHooks {
  // Whether the room-device drivers are installed.
  std::function<bool()> driversInstalled;
  // Stores the reminder choice with the current time.
  std::function<void(uint32_t value)> writeReminder;
};
void SetChoiceDialogHooks(const ChoiceDialogHooks& hooks);

// The settings menu's entries: each shows its dialog owner-modal over
// |owner| (the room-device one in the layout the drivers call for).
void ShowAboutDialog(HWND owner);
void ShowResolutionDialog(HWND owner);
void ShowZADEDialog(HWND owner);
// Hands the three entries to the settings menu; called once at start-up.
void InstallSettingsMenuDialogs();
