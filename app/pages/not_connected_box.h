// The page software mode shows while discovery knows no receiver: the
// address / casting-code entry on its own ("basic\not_connect_box.xml").
// Typing here leaves the connect source as it was, so its failures show
// only the main window's toast. UI thread only.
#pragma once

#include "app/pages/code_or_ip_entry.h"
#include "ui/core/vbox.h"

class NotConnectedBox : public ui::VBox {
 public:
  static constexpr wchar_t kLayoutFile[] = L"basic\\not_connect_box.xml";

  ~NotConnectedBox() override;

  // Finds the entry's controls and attaches its handlers; once.
  void DoInit() override;
  void OnConnect();

  CodeOrIpEntry& GetEntry() { return mEntry; }

 private:
  CodeOrIpEntry mEntry;
};

// The one not-connected page while it exists.
extern NotConnectedBox* g_notConnectedBox;

// Builds the page from its layout, initialises it and makes it
// g_notConnectedBox. The caller adds it to a box, which then owns it.
NotConnectedBox* CreateNotConnectedBox();
