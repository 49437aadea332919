#include "engine/media/mirror_toolbar.h"

#include <memory>
#include <vector>

#include "base/log.h"
#include "base/system_info.h"
#include "engine/media/icon_button.h"
#include "engine/media/mirror_input.h"
#include "engine/media/mirror_link.h"
#include "engine/net/message_type.h"

std::atomic<int> g_annotationMode{0};
std::atomic<HWND> g_mirrorToolbar{nullptr};

namespace {

// Asks the toolbar's thread to repaint the annotate buttons.
constexpr UINT kWmRefreshAnnotate = WM_APP + 0x61;

constexpr int kBaseDpi = 96;
constexpr int kToolbarWidth = 50;
constexpr int kExpandedHeight = 400;
constexpr int kRightMargin = 30;

struct ButtonRow {
  int id;
  int offset;
  int images[IconButton::kSlotCount];  // normal, hover, state, state with hover
  int state;
  bool visible;
};

// In the order the dialog sets them up.
constexpr ButtonRow kRows[] = {
    {kIdButtonExpand, 0, {1051, 1052, 1052, 1051}, 0, true},
    {kIdButtonHome, 0, {1055, 1056, 1056, 1055}, 0, false},
    {kIdButtonBack, 70, {1057, 1058, 1058, 1057}, 0, false},
    {kIdButtonAnnotateOn, 140, {1045, 1046, 1046, 1046}, 0, false},
    {kIdButtonClear, 210, {1047, 1048, 1048, 1047}, 0, false},
    {kIdButtonCollapse, 280, {1053, 1054, 1054, 1053}, 1, false},
    {kIdButtonAnnotateOff, 350, {1049, 1050, 1050, 1049}, 0, false},
};
constexpr int kButtonCount = sizeof(kRows) / sizeof(kRows[0]);

// The seven records live as long as the program; their brushes and images
// are made at WM_INITDIALOG and freed at WM_DESTROY.
IconButton g_buttons[kButtonCount];

std::atomic<int> g_dpiOverride{0};
std::atomic<DWORD (*)()> g_clock{nullptr};
float g_scale = 0;  // DPI / 96, toolbar thread

// Where the toolbar sits in its owner's client area (its top-left corner),
// toolbar thread.
POINT g_at{0, 0};

// Drag state of the expand button, toolbar thread.
bool g_pressed = false;
DWORD g_pressTick = 0;
bool g_dragging = false;

std::unique_ptr<GdiplusSession> g_gdiplus;  // while a toolbar exists

DWORD Now() {
  DWORD (*clock)() = g_clock.load();
  return clock ? clock() : GetTickCount();
}

int ToolbarDpi() {
  const int forced = g_dpiOverride.load();
  if (forced > 0) return forced;
  const int dpi = GetScreenDpi();
  return dpi > 0 ? dpi : kBaseDpi;
}

float Scale() {
  if (g_scale <= 0) {
    const int forced = g_dpiOverride.load();
    int dpi = forced;
    if (dpi <= 0) {
      HDC dc = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
      dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : kBaseDpi;
      if (dc) DeleteDC(dc);
    }
    g_scale = static_cast<float>(dpi > 0 ? dpi : kBaseDpi) / kBaseDpi;
  }
  return g_scale;
}

IconButton& Button(int id) {
  for (int i = 0; i < kButtonCount; ++i) {
    if (kRows[i].id == id) return g_buttons[i];
  }
  return g_buttons[0];
}

void Show(int id, bool visible) {
  HWND hwnd = Button(id).hwnd();
  if (hwnd) ShowWindow(hwnd, visible ? SW_SHOWNOACTIVATE : SW_HIDE);
}

// The reverse window the toolbar pop-up belongs to.
HWND Owner(HWND toolbar) { return toolbar ? GetWindow(toolbar, GW_OWNER) : nullptr; }

int ToolbarX(const RECT& client) {
  const float s = Scale();
  return client.right - static_cast<int>(kRightMargin * s + kToolbarWidth * s);
}

// A pop-up is placed on the screen: it stays over the same point of its
// owner's client area by being placed again whenever the owner moves.
void PlaceInOwner(HWND toolbar, HWND owner, int x, int y, int width, int height) {
  POINT origin{0, 0};
  ClientToScreen(owner, &origin);
  g_at = {x, y};
  SetWindowPos(toolbar, nullptr, origin.x + x, origin.y + y, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void Send(uint32_t type, const void* payload, int length) {
  if (SendMirrorMessage(type, payload, length) < 0) {
    LogPrintf("func:%s,line:%d,message %u not sent\n", __FUNCTION__, __LINE__, type);
  }
}

// Expanding shows the six buttons, collapsing only the expand button.
void Fold(bool expand) {
  IconButton& expandButton = Button(kIdButtonExpand);
  IconButton& collapse = Button(kIdButtonCollapse);
  Show(kIdButtonExpand, !expand);
  expandButton.set_state(expandButton.state() ? 0 : 1);
  for (const ButtonRow& row : kRows) {
    if (row.id != kIdButtonExpand) Show(row.id, expand);
  }
  collapse.set_state(collapse.state() ? 0 : 1);
  for (IconButton& button : g_buttons) button.Paint();
  LayoutMirrorToolbar();
}

void OnCommand(int id) {
  switch (id) {
    case kIdButtonExpand:
      if (g_dragging) return;  // the release that ends a drag
      LogPrintf("mirror toolbar: expand\n");
      Fold(true);
      break;
    case kIdButtonCollapse:
      LogPrintf("mirror toolbar: collapse\n");
      Fold(false);
      break;
    case kIdButtonHome: {
      LogPrintf("mirror toolbar: home\n");
      const auto payload = Be32Payload(kReceiverHomeKey);
      Send(TYPE_KEY_EVENT, payload.data(), static_cast<int>(payload.size()));
      break;
    }
    case kIdButtonBack:
      LogPrintf("mirror toolbar: back\n");
      Send(TYPE_KEY_BACK, nullptr, 0);
      break;
    case kIdButtonAnnotateOn:
      LogPrintf("mirror toolbar: annotation on\n");
      SetAnnotationMode(1);
      break;
    case kIdButtonClear:
      LogPrintf("mirror toolbar: clear annotations\n");
      Send(TYPE_ANNOTATION_CLEAR, nullptr, 0);
      break;
    case kIdButtonAnnotateOff:
      LogPrintf("mirror toolbar: annotation off\n");
      SetAnnotationMode(0);
      break;
    default:
      break;
  }
}

void OnButtonMouse(HWND dialog, UINT message, int id) {
  if (id != kIdButtonExpand) return;
  if (message == WM_ICON_BUTTON_DOWN) {
    g_pressed = true;
    g_pressTick = Now();
    return;
  }
  if (message == WM_ICON_BUTTON_UP) {
    g_pressed = false;
    g_dragging = false;
    return;
  }
  if (!g_pressed || Now() - g_pressTick <= kToolbarDragDelayMs) return;
  HWND owner = Owner(dialog);
  POINT cursor;
  RECT client;
  if (!owner || !GetCursorPos(&cursor) || !GetClientRect(owner, &client)) return;
  // The pointer's height in the window's picture, whatever its frame.
  ScreenToClient(owner, &cursor);
  const int clientHeight = client.bottom - client.top;
  const int b = cursor.y;
  if (b < 0 || b > clientHeight) return;
  g_dragging = true;
  RECT bar;
  GetWindowRect(dialog, &bar);
  const int width = static_cast<int>(kToolbarWidth * Scale());
  const int height = bar.bottom - bar.top;
  PlaceInOwner(dialog, owner, ToolbarX(client), b - height / 2, width, height);
}

void OnInitDialog(HWND dialog) {
  g_mirrorToolbar = dialog;
  g_pressed = false;
  g_dragging = false;
  const int dpi = ToolbarDpi();
  for (int i = 0; i < kButtonCount; ++i) {
    const ButtonRow& row = kRows[i];
    IconButton& button = g_buttons[i];
    button.Attach(GetDlgItem(dialog, row.id), row.offset);
    button.ResetBrush();
    for (int slot = 0; slot < IconButton::kSlotCount; ++slot) {
      button.LoadPngResource(static_cast<IconButton::ImageSlot>(slot), row.images[slot]);
    }
    button.ScaleForDpi(dpi);
    if (button.hwnd()) ShowWindow(button.hwnd(), row.visible ? SW_SHOWNOACTIVATE : SW_HIDE);
    button.set_state(row.state);
    button.Paint();
  }
  g_scale = 0;
  Scale();
  LayoutMirrorToolbar();
}

}  // namespace

void SetAnnotationMode(int flag) {
  const auto payload = Be32Payload(static_cast<uint32_t>(flag));
  Send(TYPE_ANNOTATION, payload.data(), static_cast<int>(payload.size()));
  g_annotationMode = flag;
  HWND toolbar = g_mirrorToolbar.load();
  if (toolbar) PostMessageW(toolbar, kWmRefreshAnnotate, 0, 0);
}

void ForgetAnnotationMode() {
  if (g_annotationMode.exchange(0) == 0) return;
  HWND toolbar = g_mirrorToolbar.load();
  if (toolbar) PostMessageW(toolbar, kWmRefreshAnnotate, 0, 0);
}

HWND CreateMirrorToolbar(HWND parent) {
  if (!parent) return nullptr;
  if (!g_gdiplus) g_gdiplus = std::make_unique<GdiplusSession>();
  HINSTANCE module = GetModuleHandleW(nullptr);
  HWND dialog = CreateDialogParamW(module, MAKEINTRESOURCEW(kIdMirrorToolbarDialog), parent,
                                   &MirrorDialogProc, 0);
  if (!dialog) {
    LogPrintf("func:%s,line:%d,toolbar dialog not created:%lu\n", __FUNCTION__, __LINE__,
              GetLastError());
    DestroyMirrorToolbar();
    return nullptr;
  }
  return dialog;
}

void DestroyMirrorToolbar() {
  HWND toolbar = g_mirrorToolbar.exchange(nullptr);
  if (toolbar) DestroyWindow(toolbar);
  g_gdiplus.reset();
}

namespace {

void ShapeMirrorToolbar() {
  HWND toolbar = g_mirrorToolbar.load();
  if (!toolbar) return;
  // The toolbar shows its visible buttons' pictures and nothing around
  // them: its region is the union of their shapes.
  HRGN shape = CreateRectRgn(0, 0, 0, 0);
  if (!shape) return;
  for (IconButton& button : g_buttons) {
    // Its own flag: the toolbar may itself still be hidden.
    if (!button.hwnd() || !(GetWindowLongW(button.hwnd(), GWL_STYLE) & WS_VISIBLE)) continue;
    HRGN part = button.ShapeOf(button.ChosenSlot());
    if (!part) continue;
    const RECT at = button.Placement();
    OffsetRgn(part, at.left, at.top);
    CombineRgn(shape, shape, part, RGN_OR);
    DeleteObject(part);
  }
  if (!SetWindowRgn(toolbar, shape, TRUE)) DeleteObject(shape);
}

}  // namespace

void LayoutMirrorToolbar() {
  HWND toolbar = g_mirrorToolbar.load();
  HWND owner = Owner(toolbar);
  RECT client;
  if (!owner || !GetClientRect(owner, &client)) return;
  const float s = Scale();
  const int width = static_cast<int>(kToolbarWidth * s);
  const int height = static_cast<int>((MirrorToolbarExpanded() ? kExpandedHeight : kToolbarWidth) * s);
  const int y = (client.bottom - client.top - height) / 2;
  // The z-order is kept: an owned pop-up stays just above its owner.
  PlaceInOwner(toolbar, owner, ToolbarX(client), y, width, height);
  ShapeMirrorToolbar();
}

void FollowMirrorToolbarOwner() {
  HWND toolbar = g_mirrorToolbar.load();
  HWND owner = Owner(toolbar);
  RECT client;
  RECT bar;
  // Only on the toolbar's thread, which also moves the window.
  if (!owner || GetWindowThreadProcessId(toolbar, nullptr) != GetCurrentThreadId() ||
      !GetClientRect(owner, &client) || !GetWindowRect(toolbar, &bar)) {
    return;
  }
  PlaceInOwner(toolbar, owner, ToolbarX(client), g_at.y, bar.right - bar.left, bar.bottom - bar.top);
}

void ShowMirrorToolbar(bool presenter) {
  HWND toolbar = g_mirrorToolbar.load();
  HWND owner = Owner(toolbar);
  if (!owner) return;
  // Not over a minimised or hidden window: a pop-up does not go with it.
  const bool show = presenter && IsWindowVisible(owner) && !IsIconic(owner);
  if (show == (IsWindowVisible(toolbar) != FALSE)) return;
  if (show) FollowMirrorToolbarOwner();
  ShowWindow(toolbar, show ? SW_SHOWNOACTIVATE : SW_HIDE);
}

bool MirrorToolbarExpanded() { return Button(kIdButtonExpand).state() != 0; }

IconButton* MirrorToolbarButton(int id) {
  for (int i = 0; i < kButtonCount; ++i) {
    if (kRows[i].id == id) return &g_buttons[i];
  }
  return nullptr;
}

void SetMirrorToolbarDpi(int dpi) {
  g_dpiOverride = dpi;
  g_scale = 0;
}

void SetMirrorToolbarClock(DWORD (*clock)()) { g_clock = clock; }

INT_PTR CALLBACK MirrorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog(dialog);
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) OnCommand(LOWORD(wParam));
      return 1;
    case WM_MOUSEACTIVATE:
      // The reverse window keeps the activation, and with it the keyboard.
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, MA_NOACTIVATE);
      return 1;
    case WM_ERASEBKGND: {
      RECT rc;
      GetClientRect(dialog, &rc);
      HBRUSH key = CreateSolidBrush(IconButton::kKeyColour);
      FillRect(reinterpret_cast<HDC>(wParam), &rc, key);
      DeleteObject(key);
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1);
      return 1;
    }
    case WM_ICON_BUTTON_DOWN:
    case WM_ICON_BUTTON_UP:
    case WM_ICON_BUTTON_MOVE:
      OnButtonMouse(dialog, message, static_cast<int>(wParam));
      return 0;
    case kWmRefreshAnnotate:
      Button(kIdButtonAnnotateOn).Paint();
      Button(kIdButtonAnnotateOff).Paint();
      return 0;
    case WM_DESTROY:
      for (IconButton& button : g_buttons) button.Detach();
      g_mirrorToolbar.compare_exchange_strong(dialog, nullptr);
      return 0;
    default:
      return 0;
  }
}
