/*
 * Shows the chosen row of a list inside a box and opens that list in a pop-up window. Activate
 * creates the pop-up, which takes the combo's list box into its root on WM_CREATE. Choosing a row
 * makes OnRowSelected record it and post WM_KILLFOCUS, on which the pop-up gives the list back and
 * posts itself WM_CLOSE. Combo and pop-up point at each other, so whichever goes first has to
 * clear the other's pointer. mCurSel is a copy of the list's selection, read back after rows or
 * selection change.
 */
#include "ui/controls/combo.h"

#include <algorithm>

#include "ui/controls/list_container_element.h"
#include "ui/core/attribute_util.h"
#include "ui/core/control_host.h"
#include "ui/core/global_resources.h"
#include "ui/core/image.h"
#include "ui/core/render_context.h"
#include "ui/core/vlayout.h"

namespace ui {

namespace {

// Work area of the primary monitor.
RECT PrimaryWorkArea() {
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  HMONITOR monitor = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  if (!monitor || !::GetMonitorInfoW(monitor, &info)) {
    // Without monitor details the full primary screen stands in, taskbar area included.
    RECT area = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    return area;
  }
  return info.rcWork;
}

}  // namespace

// Drop-down window ----------------------------------------------------------

std::wstring CComboWnd::GetWndClassName() const {
  return L"ComboWnd";
}

void CComboWnd::Init(Combo* combo) {
  // Must be set before Create: WM_CREATE arrives inside that call, and its handler finds the list
  // through mCombo.
  mCombo = combo;
  mOldSel = combo->GetCurSel();
  POINT origin = {0, 0};
  HWND owner = nullptr;
  if (Window* window = combo->GetWindow()) {
    owner = window->GetHWND();
    if (owner) ::ClientToScreen(owner, &origin);
  }
  const RECT rect = combo->CalcDropRect(origin, PrimaryWorkArea());
  Create(owner, std::wstring(), WS_POPUP, WS_EX_TOOLWINDOW, false, rect);
  // Activate checks for the missing handle and deletes this object.
  if (!GetHWND()) return;
  ShowWindow(true, true);
  // The window the combo lives in keeps looking active.
  if (owner) {
    HWND top = owner;
    while (HWND parent = ::GetParent(top)) top = parent;
    ::SendMessageW(top, WM_NCACTIVATE, TRUE, 0);
  }
}

// Runs on focus loss and again on destruction. Once the list has left the root, the index test
// makes a further call do nothing.
void CComboWnd::ReleaseList() {
  Box* root = GetRootControl();
  ListBox* list = mCombo ? mCombo->GetListBox() : nullptr;
  if (!root || !list || root->GetItemIndex(list) < 0) return;
  root->Remove(list);  // the root does not delete it
  list->SetWindow(nullptr, nullptr, false);
}

void CComboWnd::DetachCombo() {
  // The list is reached through mCombo, so it is released before the pointer is cleared.
  ReleaseList();
  mCombo = nullptr;
}

LRESULT CComboWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    AttachHwnd(GetHWND());
    auto* root = new Box();
    // The list belongs to the combo's unique_ptr; a root that destroyed its children would delete
    // it a second time.
    root->SetAutoDestroy(false);
    if (mCombo) {
      root->Add(mCombo->GetListBox());
      if (Window* owner = mCombo->GetWindow()) SetLayoutFolder(owner->GetLayoutFolder());
    }
    SetRootControl(root);
    return 0;
  }
  // wParam names the window gaining the focus; the message posted by OnRowSelected carries 0 and
  // passes the test too. mClosing keeps a second focus loss from posting another WM_CLOSE.
  if (message == WM_KILLFOCUS && reinterpret_cast<HWND>(wParam) != GetHWND() && !mClosing) {
    mClosing = true;
    ::PostMessageW(GetHWND(), WM_CLOSE, 0, 0);
    if (mCombo) {
      ListBox* list = mCombo->GetListBox();
      const int selection = list->GetCurSel();
      if (selection >= 0 && selection < list->GetCount() && selection != mCombo->mCurSel) {
        // A row chosen in the list without its event (the keyboard, say)
        // becomes the combo's selection quietly.
        mCombo->mCurSel = selection;
        list->SelectItem(selection, false, false);
      }
    }
    ReleaseList();
  } else if (message == WM_CLOSE && mCombo) {
    Combo* combo = mCombo;
    combo->SetWindow(combo->GetHost(), combo->GetParent(), false);
    combo->SetPos(combo->GetPos());
    // The combo gets the focus back while the drop-down's native window still exists; the default
    // handling destroys it afterwards.
    combo->SetFocus();
  }
  // From the moment closing starts, messages bypass Window, whose root no longer holds the list.
  // DefWindowProcW answers the posted WM_CLOSE by destroying the window.
  if (!mClosing) return Window::HandleMessage(message, wParam, lParam);
  return ::DefWindowProcW(GetHWND(), message, wParam, lParam);
}

void CComboWnd::OnWindowDestroyed(HWND hwnd) {
  // A drop-down destroyed without losing the focus first still gives the
  // list back before its root goes.
  ReleaseList();
  // The base call may end this object's life, in which case no member may be touched afterwards.
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  Window::OnWindowDestroyed(hwnd);
  if (alive.expired()) return;
  // The combo drops its pointer before the object is deleted, or it would keep a dangling one.
  // Nothing may use this object after the call returns.
  if (mCombo) mCombo->OnDropWindowGone();
  mCombo = nullptr;
  delete this;
}

// Combo ------------------------------------------------------------------------

Combo::Combo() : mListBox(std::make_unique<ListBox>(new VLayout())) {
  mListBox->GetLayout()->SetPadding(RECT{1, 1, 1, 1}, true);
  mListBox->SetBorderSize(RECT{1, 1, 1, 1});
  // A row taken out with Remove, RemoveAt or RemoveAll goes back to the
  // caller, who may add it again.
  mListBox->SetAutoDestroy(false);
  mListBox->EnableScrollBar(true, false);
  mListBox->ApplyAttributeList(mDropBoxAttributes);
  mListBox->AddEventHandler(kEventSelect,
                            ToWeakCallback([this](EventArgs* args) { return OnRowSelected(args); }));
}

// The drop-down is detached before its window is destroyed, so OnWindowDestroyed no longer calls
// into the dying combo, and the list has left the foreign root before mListBox deletes it.
Combo::~Combo() {
  if (CComboWnd* drop = mDropWindow) {
    mDropWindow = nullptr;
    drop->DetachCombo();
    if (HWND hwnd = drop->GetHWND()) ::DestroyWindow(hwnd);
  }
  // The rows still in the list are the combo's.
  mListBox->SetAutoDestroy(true);
}

// A selected row that is not a ListContainerElement also gives an empty text.
std::wstring Combo::GetText() const {
  if (mCurSel < 0) return std::wstring();
  auto* row = dynamic_cast<ListContainerElement*>(mListBox->GetItemAt(mCurSel));
  return row ? row->GetText() : std::wstring();
}

int Combo::GetCount() const {
  return mListBox->GetCount();
}

bool Combo::Add(Control* control) {
  if (!control) return false;
  control->SetReceivePointer(true);
  const bool added = mListBox->Add(control);
  mCurSel = mListBox->GetCurSel();
  return added;
}

bool Combo::Remove(Control* control) {
  const bool removed = mListBox->Remove(control);
  // Removing a row can shift or end the selection, so the index is read back from the list instead
  // of being worked out here.
  mCurSel = mListBox->GetCurSel();
  Invalidate();
  return removed;
}

bool Combo::RemoveAt(int index) {
  const bool removed = mListBox->RemoveAt(index);
  mCurSel = mListBox->GetCurSel();
  Invalidate();
  return removed;
}

void Combo::RemoveAll() {
  mListBox->RemoveAll();
  mCurSel = -1;
  Invalidate();
}

// The list has the last word: after a refused index the combo keeps what the list reports. An
// event fired here passes through OnRowSelected, which sends the combo's own kEventSelect only
// while a drop-down exists.
bool Combo::SelectItem(int index, bool fireEvent) {
  const bool selected = mListBox->SelectItem(index, false, fireEvent);
  mCurSel = mListBox->GetCurSel();
  Invalidate();
  return selected;
}

// Pass false for sizes already in device pixels. A width of 0 makes the drop-down as wide as the
// combo; the height is an upper limit.
void Combo::SetDropBoxSize(SIZE size, bool needDpiScale) {
  if (needDpiScale) {
    size.cx = ScaleDpi(size.cx);
    size.cy = ScaleDpi(size.cy);
  }
  mDropBoxSize = size;
}

void Combo::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"dropbox") {
    mDropBoxAttributes = value;
    mListBox->ApplyAttributeList(value);
  } else if (name == L"vscrollbar") {
    // The drop list always has its vertical bar.
  } else if (name == L"dropboxsize") {
    SetDropBoxSize(ParseSizeAttribute(value), true);
  } else if (name == L"popuptop") {
    SetPopupTop(IsTrueAttribute(value));
  } else {
    Box::SetAttribute(name, value);
  }
}

// Take a combo at (10, 20)-(110, 44) without scrolling, five rows of 24 and drop size {0, 150}.
// The height is min(120 + 2, 150) = 122, giving 45 to 167. With a client origin of (100, 900) the
// bottom is 1067; past a work area ending at 1040 it flips above, to 798 to 920.
RECT Combo::CalcDropRect(POINT clientOrigin, const RECT& workArea) const {
  RECT combo = GetPos();
  const POINT scroll = GetScrollOffset();
  ::OffsetRect(&combo, -scroll.x, -scroll.y);
  const int left = combo.left;
  const int right = mDropBoxSize.cx > 0 ? left + mDropBoxSize.cx : combo.right;
  int rows = 0;
  for (Control* row : mListBox->GetItems()) {
    if (!row->IsVisible()) continue;
    // Rows are measured at the drop-down's final width, since a row's height may depend on it.
    rows += row->EstimateSize(SIZE{right - left, mDropBoxSize.cy}).cy;
  }
  // Room for the list's border of one pixel above and below.
  const int height = std::min(rows + 2, static_cast<int>(mDropBoxSize.cy));
  RECT drop = {left, combo.bottom + 1, right, combo.bottom + 1 + height};
  ::OffsetRect(&drop, clientOrigin.x, clientOrigin.y);
  if (drop.bottom > workArea.bottom || mPopupTop) {
    drop = RECT{left, combo.top - height, right, combo.top};
    ::OffsetRect(&drop, clientOrigin.x, clientOrigin.y);
  }
  return drop;
}

void Combo::Activate() {
  if (!IsActivatable() || mDropWindow) return;
  // Creating the window and sending the click both run other code that may delete the combo; the
  // flag is tested before members are used again.
  const std::weak_ptr<nbase::WeakFlag> alive = ObtainWeakFlag();
  auto* drop = new CComboWnd();  // deletes itself with its native window
  mDropWindow = drop;
  drop->Init(this);
  if (alive.expired()) return;
  // Tested through the member, not the local pointer: a window destroyed during Init has already
  // deleted its object and cleared mDropWindow.
  if (mDropWindow && !mDropWindow->GetHWND()) {
    // No native window came of it: nothing will delete the object for us.
    mDropWindow = nullptr;
    drop->DetachCombo();
    delete drop;
  }
  const POINT mouse = mDropWindow ? mDropWindow->GetLastMousePos() : POINT{0, 0};
  SendEvent(kEventClick, 0, 0, 0, 0.0f, mouse);
  if (!alive.expired()) Invalidate();
}

bool Combo::OnRowSelected(EventArgs* /*args*/) {
  // Posted, not sent, so the list leaves the drop-down's root only after its own select event has
  // finished.
  if (mDropWindow && mDropWindow->GetHWND()) {
    ::PostMessageW(mDropWindow->GetHWND(), WM_KILLFOCUS, 0, 0);
  }
  mCurSel = mListBox->GetCurSel();
  if (Control* row = mListBox->GetItemAt(mCurSel)) {
    // Clears the row's hover look, which would otherwise still show when the list opens again.
    row->SetState(kControlStateNormal);
    row->SetHotAlpha(0);
    row->Invalidate();
  }
  if (mDropWindow) {
    SendEvent(kEventSelect, static_cast<WPARAM>(mCurSel), static_cast<LPARAM>(-1), 0, 0.0f,
              mDropWindow->GetLastMousePos());
  }
  Invalidate();
  return true;
}

void Combo::OnDropWindowGone() {
  mDropWindow = nullptr;
  Invalidate();
}

// The row itself is not painted here: its text, padding, font and normal colour are applied to the
// combo's own rectangle.
void Combo::PaintText(IRenderContext* render) {
  if (mCurSel < 0) return;
  auto* row = dynamic_cast<ListContainerElement*>(mListBox->GetItemAt(mCurSel));
  if (!row) return;
  RECT rect = mItemRect;
  const RECT padding = row->GetTextPadding();
  rect.left += padding.left;
  rect.top += padding.top;
  rect.right -= padding.right;
  rect.bottom -= padding.bottom;
  const uint32_t color =
      GlobalResources::GetColorByName(row->GetStateTextColor(kControlStateNormal));
  render->DrawText(rect, row->GetText(), color, row->GetFont(), kComboTextStyle, 255, false);
}

}  // namespace ui
