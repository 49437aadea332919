#include "app/pages/not_connected_box.h"

#include "ui/core/global_resources.h"

NotConnectedBox* g_notConnectedBox = nullptr;

NotConnectedBox::~NotConnectedBox() {
  if (g_notConnectedBox == this) g_notConnectedBox = nullptr;
}

void NotConnectedBox::DoInit() {
  if (mEntry.IsFound()) return;
  mEntry.Find(this);
  if (!mEntry.IsFound()) return;
  mEntry.AttachHandlers(this, [this] { OnConnect(); });
}

void NotConnectedBox::OnConnect() { mEntry.Connect(false); }

NotConnectedBox* CreateNotConnectedBox() {
  auto* box = new NotConnectedBox();
  ui::GlobalResources::FillBoxFromXml(box, NotConnectedBox::kLayoutFile);
  box->Init();
  g_notConnectedBox = box;
  return box;
}
