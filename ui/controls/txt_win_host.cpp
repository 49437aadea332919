/*
 * Drives windowless rich-edit text services on behalf of one control. Setters store a value first
 * and then announce the change, because the text services fetch the value back through the
 * ITextHost getters further down. Callbacks about scroll bars, caret, timers, focus and
 * notifications are passed on to the control, and most do nothing once Shutdown has cleared it.
 * The control's scroll offset separates text from window coordinates: it is added to an incoming
 * cursor point and subtracted from an outgoing invalid area.
 */
#include "ui/controls/txt_win_host.h"

#include <cstdlib>

#include "base/log.h"
#include "base/string_util.h"
#include "ui/controls/rich_edit.h"
#include "ui/controls/scroll_bar.h"
#include "ui/core/control_host.h"
#include "ui/core/global_resources.h"
#include "ui/core/render_context.h"
#include "ui/core/window.h"

namespace ui {

namespace {

// The interface identifiers, kept here: the libraries' own data exports are
// not present everywhere.
constexpr IID kIidTextServices = {
    0x8d33f740, 0xcf58, 0x11ce, {0xa8, 0x9d, 0x00, 0xaa, 0x00, 0x6c, 0xad, 0xc5}};
constexpr IID kIidTextHost = {
    0xc5bdd8d0, 0xd26e, 0x11ce, {0xa8, 0x9e, 0x00, 0xaa, 0x00, 0x6c, 0xad, 0xc5}};

// Attributes outside this mask are ignored when the format is sent. CFM_COLOR also covers the
// CFE_AUTOCOLOR effect, so clearing that effect takes hold too.
constexpr DWORD kCharFormatMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_SIZE | CFM_COLOR |
                                  CFM_FACE | CFM_OFFSET | CFM_CHARSET;  // 0xF8000007
// The part of the edit style that TxGetScrollBars may report.
constexpr DWORD kScrollBarStyleMask =
    WS_VSCROLL | WS_HSCROLL | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_DISABLENOSCROLL;  // 0x3020C0
// Half an inch: 720 of 1440 twips.
constexpr LONG kTabStopTwips = 720;
constexpr LONG kTwipsPerInch = 1440;
// HIMETRIC units are hundredths of a millimetre, and an inch is 25.4 mm.
constexpr int kHimetricPerInch = 2540;
constexpr int kDefaultLogPixels = 96;

}  // namespace

std::wstring ChooseTextServicesLibrary(const std::wstring& moduleDirectory) {
  const std::wstring privatePath = moduleDirectory + CTxtWinHost::kPrivateLibraryName;
  // With an empty directory the path would be a bare file name, looked up in the current
  // directory, so that case goes straight to the system name. Only existence is tested;
  // LoadTextServices deals with a copy that does not load.
  if (!moduleDirectory.empty() &&
      ::GetFileAttributesW(privatePath.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return privatePath;
  }
  return CTxtWinHost::kSystemLibraryName;
}

// Drops the alpha and swaps red and blue, since a COLORREF keeps red in its lowest byte:
// 0xFF3366CC becomes 0x00CC6633.
COLORREF ArgbToColorRef(uint32_t argb) {
  return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

CTxtWinHost::CTxtWinHost() {
  mCharFormat.cbSize = sizeof(mCharFormat);
  mParaFormat.cbSize = sizeof(mParaFormat);
}

// The text services go first, because their code lives in the library and Release must still find
// it loaded. The memory DC goes last, since a callback during Shutdown can still create it through
// TxGetDC.
CTxtWinHost::~CTxtWinHost() {
  Shutdown();
  if (mLibrary) ::FreeLibrary(mLibrary);
  if (mOwnDC) ::DeleteDC(mOwnDC);
}

void CTxtWinHost::Shutdown() {
  // Callbacks made while the text services wind down reach no control.
  mOwner = nullptr;
  // The member is cleared before the calls out, so a callback that comes back in meanwhile finds
  // no text services, and a second Shutdown, such as the destructor's, returns without releasing
  // twice.
  ITextServices* services = mTextServices;
  mTextServices = nullptr;
  if (!services) return;
  services->OnTxInPlaceDeactivate();
  services->Release();
}

// Style, limits and formats are filled in before LoadTextServices, because the text services may
// ask for them as soon as they are created with this host. InitParaFormat needs mStyle, and
// InitCharFormat needs mOwner. After a false return, what was already acquired stays in the
// members until the destructor runs.
bool CTxtWinHost::Init(RichEdit* control, const TxtWinHostCreateArgs* args) {
  mOwner = control;
  mRefCount = 1;
  mStyle = args ? args->style : static_cast<DWORD>(ES_MULTILINE);
  mRich = control && control->IsRich();
  mMaxLength = control ? control->GetLimitText() : kDefaultMaxLength;
  // Lines wrap only when the style has neither automatic sideways scrolling nor a horizontal bar,
  // so the default ES_MULTILINE alone wraps.
  mWordWrap = (mStyle & (ES_AUTOHSCROLL | WS_HSCROLL)) == 0;
  mInPlaceActive = true;
  InitCharFormat();
  InitParaFormat();
  if (!LoadTextServices()) return false;
  if (args && !args->windowName.empty()) {
    const HRESULT hr = mTextServices->TxSetText(args->windowName.c_str());
    if (FAILED(hr)) {
      LogPrintf("func:%s,line:%d,TxSetText failed 0x%08lx", __func__, __LINE__,
                static_cast<unsigned long>(hr));
      return false;
    }
  }
  return true;
}

// Goes from library to entry point to object to interface, and stops at the first step that fails.
// The library handle stays in mLibrary even on failure, for the destructor to free.
bool CTxtWinHost::LoadTextServices() {
  const std::wstring chosen = ChooseTextServicesLibrary(nbase::GetCurrentModuleDirectory());
  mLibrary = ::LoadLibraryW(chosen.c_str());
  if (mLibrary) {
    mLibraryName = chosen;
  } else if (chosen != kSystemLibraryName) {
    // A private copy that does not load leaves the system's library.
    mLibrary = ::LoadLibraryW(kSystemLibraryName);
    if (mLibrary) mLibraryName = kSystemLibraryName;
  }
  if (!mLibrary) {
    LogPrintf("func:%s,line:%d,no text services library (%lu)", __func__, __LINE__,
              ::GetLastError());
    return false;
  }
  // Some compilers warn about a direct cast between unlike function types; the step through void*
  // avoids that.
  auto create = reinterpret_cast<PCreateTextServices>(
      reinterpret_cast<void*>(::GetProcAddress(mLibrary, "CreateTextServices")));
  if (!create) {
    LogPrintf("func:%s,line:%d,CreateTextServices missing", __func__, __LINE__);
    return false;
  }
  IUnknown* unknown = nullptr;
  // The null first argument means the object is not aggregated into an outer one.
  HRESULT hr = create(nullptr, this, &unknown);
  if (FAILED(hr) || !unknown) {
    LogPrintf("func:%s,line:%d,CreateTextServices failed 0x%08lx", __func__, __LINE__,
              static_cast<unsigned long>(hr));
    return false;
  }
  // A successful QueryInterface adds a reference of its own, which mTextServices keeps, so the
  // creation reference is dropped at once whether or not the query worked.
  hr = unknown->QueryInterface(kIidTextServices, reinterpret_cast<void**>(&mTextServices));
  unknown->Release();
  if (FAILED(hr) || !mTextServices) {
    mTextServices = nullptr;
    LogPrintf("func:%s,line:%d,no ITextServices 0x%08lx", __func__, __LINE__,
              static_cast<unsigned long>(hr));
    return false;
  }
  return true;
}

// Formats -------------------------------------------------------------------

void CTxtWinHost::InitCharFormat() {
  mCharFormat = CHARFORMAT2W{};
  mCharFormat.cbSize = sizeof(mCharFormat);
  mCharFormat.dwMask = kCharFormatMask;
  if (mOwner) {
    if (FontInfo* font = GlobalResources::GetFontInfo(mOwner->GetFont())) {
      LOGFONTW logFont = {};
      if (font->hFont && ::GetObjectW(font->hFont, sizeof(logFont), &logFont) != 0) {
        ApplyFontToCharFormat(logFont, false);
      }
    }
    mCharFormat.crTextColor =
        ArgbToColorRef(GlobalResources::GetColorByName(mOwner->GetTextColor()));
  }
  mCharFormat.yOffset = 0;
}

// Turns the font's pixel height into twips: lfHeight -16 at 96 pixels per inch gives 16 * 1440 /
// 96 = 240 twips, which is 12 points. With keepEffects, effects other than bold, italic and
// underline survive from the current format.
void CTxtWinHost::ApplyFontToCharFormat(const LOGFONTW& font, bool keepEffects) {
  // The cell height (positive) and the character height (negative) both
  // give a positive size.
  mCharFormat.yHeight = std::labs(font.lfHeight) * kTwipsPerInch / GetLogPixelsY();
  DWORD effects = keepEffects ? mCharFormat.dwEffects : 0;
  // Each effect follows the new font, so a regular font after a bold one
  // draws regular text.
  effects &= ~(CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE);
  // FW_BOLD is 700, so a semibold font of weight 600 counts as regular here.
  if (font.lfWeight >= FW_BOLD) effects |= CFE_BOLD;
  if (font.lfItalic) effects |= CFE_ITALIC;
  if (font.lfUnderline) effects |= CFE_UNDERLINE;
  mCharFormat.dwEffects = effects;
  mCharFormat.bCharSet = font.lfCharSet;
  mCharFormat.bPitchAndFamily = font.lfPitchAndFamily;
  ::lstrcpynW(mCharFormat.szFaceName, font.lfFaceName, LF_FACESIZE);
}

void CTxtWinHost::InitParaFormat() {
  mParaFormat = PARAFORMAT2{};
  mParaFormat.cbSize = sizeof(mParaFormat);
  mParaFormat.dwMask = PFM_ALL;
  mParaFormat.wAlignment = PFA_LEFT;
  mParaFormat.cTabCount = 1;
  mParaFormat.rgxTabs[0] = kTabStopTwips;
  // ES_LEFT is zero and cannot be tested for, so left is the starting value. With both other bits
  // set, centring wins.
  if (mStyle & ES_CENTER) {
    mParaFormat.wAlignment = PFA_CENTER;
  } else if (mStyle & ES_RIGHT) {
    mParaFormat.wAlignment = PFA_RIGHT;
  }
}

// A null handle, or one GetObjectW cannot read, leaves the current format as it is. The other
// effects are kept so that a new font does not undo what SetColor did to CFE_AUTOCOLOR.
void CTxtWinHost::SetFont(HFONT font) {
  if (!font) return;
  LOGFONTW logFont = {};
  if (::GetObjectW(font, sizeof(logFont), &logFont) == 0) return;
  ApplyFontToCharFormat(logFont, true);
  NotifyCharFormatChange();
}

void CTxtWinHost::SetColor(COLORREF color) {
  mCharFormat.crTextColor = color;
  // With this effect set the text services would draw in the system's text colour and ignore
  // crTextColor.
  mCharFormat.dwEffects &= ~CFE_AUTOCOLOR;
  NotifyCharFormatChange();
}

void CTxtWinHost::NotifyCharFormatChange() {
  if (!mTextServices) return;
  // A new look is no new text: change notifications raised meanwhile are
  // not passed on.
  mApplyingFormat = true;
  mTextServices->OnTxPropertyBitsChange(TXTBIT_CHARFORMATCHANGE, TXTBIT_CHARFORMATCHANGE);
  LRESULT ignored = 0;
  // SCF_DEFAULT sets the default format and SCF_ALL the text already present; with only one of
  // them, old and new text could look different.
  mTextServices->TxSendMessage(EM_SETCHARFORMAT, SCF_DEFAULT,
                               reinterpret_cast<LPARAM>(&mCharFormat), &ignored);
  mTextServices->TxSendMessage(EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&mCharFormat),
                               &ignored);
  mApplyingFormat = false;
}

// The notification only says that the style changed; the text services read the new one through
// TxGetBackStyle, so the flag has to be stored first.
void CTxtWinHost::SetTransparent(bool transparent) {
  mTransparent = transparent;
  if (mTextServices) mTextServices->OnTxPropertyBitsChange(TXTBIT_BACKSTYLECHANGE, 0);
}

void CTxtWinHost::SetRichTextFlag(bool rich) {
  mRich = rich;
  if (mTextServices) {
    // This bit carries its value in the second argument: set for rich text, zero for plain.
    mTextServices->OnTxPropertyBitsChange(TXTBIT_RICHTEXT, rich ? TXTBIT_RICHTEXT : 0);
  }
}

void CTxtWinHost::SetMaxLength(LONG length) {
  mMaxLength = length;
  if (!mTextServices) return;
  mTextServices->OnTxPropertyBitsChange(TXTBIT_MAXLENGTHCHANGE, TXTBIT_MAXLENGTHCHANGE);
  // Not every implementation reads the changed length back through the host.
  LRESULT ignored = 0;
  mTextServices->TxSendMessage(EM_EXLIMITTEXT, 0, length, &ignored);
}

// Geometry ------------------------------------------------------------------

HWND CTxtWinHost::GetHwnd() const {
  Window* window = mOwner ? mOwner->GetWindow() : nullptr;
  return window ? window->GetHWND() : nullptr;
}

// Not const, because TxGetDC may create the memory DC. A failed query yields 0, and callers divide
// by the result, so 96 takes its place.
int CTxtWinHost::GetLogPixelsY() {
  const int pixels = ::GetDeviceCaps(TxGetDC(), LOGPIXELSY);
  return pixels == 0 ? kDefaultLogPixels : pixels;
}

int CTxtWinHost::GetLogPixelsX() {
  const int pixels = ::GetDeviceCaps(TxGetDC(), LOGPIXELSX);
  return pixels == 0 ? kDefaultLogPixels : pixels;
}

// Pixels become HIMETRIC for TxGetExtent: 192 pixels at 96 per inch give 192 * 2540 / 96 = 5080,
// or 50.8 mm. Rectangle and extent are both stored before the notification, since the text
// services may read them during it.
void CTxtWinHost::SetClientRect(const RECT& rect) {
  mClientRect = rect;
  mExtent.cx = ::MulDiv(rect.right - rect.left, kHimetricPerInch, GetLogPixelsX());
  mExtent.cy = ::MulDiv(rect.bottom - rect.top, kHimetricPerInch, GetLogPixelsY());
  if (!mTextServices) return;
  // The client-rectangle bit as well: some implementations only re-read
  // the rectangle for that one.
  const DWORD bits = TXTBIT_VIEWINSETCHANGE | TXTBIT_CLIENTRECTCHANGE;
  mTextServices->OnTxPropertyBitsChange(bits, bits);
}

// Alignment 0 is top, 1 is middle and any other value is bottom. For a box 100 high with text 40
// high the space is 60, so the rectangle moves down 30 for middle and 60 for bottom, keeping its
// size. A failed measurement gives the unmoved rectangle.
RECT CTxtWinHost::GetControlRect() {
  RECT rect = mClientRect;
  const int align = mOwner ? mOwner->GetTextVerAlign() : 0;
  // Measuring can make the text services call TxGetClientRect, which leads back here; the flag
  // then returns the plain rectangle and ends the recursion.
  if (align == 0 || mMeasuring || !mTextServices) return rect;
  mMeasuring = true;
  LONG width = rect.right - rect.left;
  LONG height = rect.bottom - rect.top;
  const SIZEL extent = {-1, -1};
  const HRESULT hr = mTextServices->TxGetNaturalSize(DVASPECT_CONTENT, TxGetDC(), nullptr,
                                                     nullptr, TXTNS_FITTOCONTENT, &extent,
                                                     &width, &height);
  mMeasuring = false;
  if (FAILED(hr)) return rect;
  const LONG space = (mClientRect.bottom - mClientRect.top) - height;
  // A text taller than the box starts at its top rather than above it.
  if (space <= 0) return rect;
  ::OffsetRect(&rect, 0, align == 1 ? space / 2 : space);
  return rect;
}

// Both arguments work in two directions: width goes in as the layout width, and the natural size
// comes out. While the flag is set, GetControlRect applies no vertical shift.
bool CTxtWinHost::MeasureNaturalSize(LONG* width, LONG* height) {
  if (!mTextServices) return false;
  const SIZEL extent = {-1, -1};
  mMeasuring = true;
  const HRESULT hr = mTextServices->TxGetNaturalSize(DVASPECT_CONTENT, TxGetDC(), nullptr,
                                                     nullptr, TXTNS_FITTOCONTENT, &extent,
                                                     width, height);
  // Cleared before the notification, so the rectangle read back includes the vertical alignment
  // again.
  mMeasuring = false;
  // Measuring may lay the text out in a rectangle of its own: give the text
  // services the real one back.
  mTextServices->OnTxPropertyBitsChange(TXTBIT_CLIENTRECTCHANGE, TXTBIT_CLIENTRECTCHANGE);
  return SUCCEEDED(hr);
}

// The box height is only a starting value that the measurement replaces.
LONG CTxtWinHost::MeasureNaturalHeight(LONG width) {
  LONG height = mClientRect.bottom - mClientRect.top;
  return MeasureNaturalSize(&width, &height) ? height : -1;
}

LONG CTxtWinHost::MeasureNaturalWidth() {
  // "No width limit": as wide as any text the control may hold.
  LONG width = 0x7FFF;
  LONG height = mClientRect.bottom - mClientRect.top;
  return MeasureNaturalSize(&width, &height) ? width : -1;
}

bool CTxtWinHost::DoSetCursor(POINT point) {
  if (!mOwner || !mTextServices) return false;
  // Brings the window point into the scrolled text's coordinates, the reverse of the shift in
  // TxInvalidateRect.
  const POINT scroll = mOwner->GetScrollOffset();
  point.x += scroll.x;
  point.y += scroll.y;
  if (!::PtInRect(&mClientRect, point)) return false;
  // While in-place active, the text services take the rectangle from the host, so null is passed;
  // otherwise they need it handed to them.
  mTextServices->OnTxSetCursor(DVASPECT_CONTENT, -1, nullptr, nullptr, TxGetDC(), nullptr,
                               mInPlaceActive ? nullptr : &mClientRect, point.x, point.y);
  return true;
}

// IUnknown ------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CTxtWinHost::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (::IsEqualIID(riid, IID_IUnknown) || ::IsEqualIID(riid, kIidTextHost)) {
    *object = static_cast<ITextHost*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// A plain increment is enough because host and text services stay on the UI thread.
ULONG STDMETHODCALLTYPE CTxtWinHost::AddRef() {
  return static_cast<ULONG>(++mRefCount);
}

ULONG STDMETHODCALLTYPE CTxtWinHost::Release() {
  // The count is copied to a local because the member no longer exists after the delete.
  const LONG count = --mRefCount;
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

// ITextHost -----------------------------------------------------------------

HDC CTxtWinHost::TxGetDC() {
  Window* window = mOwner ? mOwner->GetWindow() : nullptr;
  if (window && window->GetRenderContext()) {
    if (HDC dc = window->GetRenderContext()->GetDC()) return dc;
  }
  // A control without a window measures on a screen-compatible DC.
  if (!mOwnDC) mOwnDC = ::CreateCompatibleDC(nullptr);
  return mOwnDC;
}

// Nothing is given back, since TxGetDC lends a DC that stays alive; 1 reports success.
INT CTxtWinHost::TxReleaseDC(HDC /*dc*/) {
  return 1;
}

// The request is accepted and ignored; the bars are driven by their range and position in the
// methods below.
WINBOOL CTxtWinHost::TxShowScrollBar(INT /*bar*/, WINBOOL /*show*/) {
  return TRUE;
}

// Disabling both arrows is expressed as a scroll range of 0 on the bars concerned. Other arrow
// values leave the ranges alone.
WINBOOL CTxtWinHost::TxEnableScrollBar(INT bar, INT arrows) {
  if (!mOwner) return TRUE;
  if (arrows == ESB_DISABLE_BOTH) {
    ScrollBar* vertical = mOwner->GetVerticalScrollBar();
    ScrollBar* horizontal = mOwner->GetHorizontalScrollBar();
    if ((bar == SB_VERT || bar == SB_BOTH) && vertical) vertical->SetScrollRange(0);
    if ((bar == SB_HORZ || bar == SB_BOTH) && horizontal) horizontal->SetScrollRange(0);
  }
  mOwner->SetPos(mOwner->GetPos());
  return TRUE;
}

WINBOOL CTxtWinHost::TxSetScrollRange(INT bar, LONG minPos, INT maxPos, WINBOOL /*redraw*/) {
  if (!mOwner) return TRUE;
  ScrollBar* target = nullptr;
  LONG view = 0;
  if (bar == SB_VERT) {
    target = mOwner->GetVerticalScrollBar();
    view = mClientRect.bottom - mClientRect.top;
  } else if (bar == SB_HORZ) {
    target = mOwner->GetHorizontalScrollBar();
    view = mClientRect.right - mClientRect.left;
  }
  if (!target) return TRUE;
  // Remembered so that the control is arranged again only when the range goes from zero to more
  // than zero, not on each later change.
  const int64_t old = target->GetScrollRange();
  // The bar's range is how far the text can move, not its full size: 0 to 500 in a view of 200
  // gives 300, and 0 to 150 gives -50, stored as 0. The cast makes the subtraction 64-bit, so
  // extreme positions do not overflow.
  const int64_t range = static_cast<int64_t>(maxPos) - minPos - view;
  target->SetScrollRange(range > 0 ? range : 0);
  // The bar appears: the text rectangle gives way to it.
  if (old == 0 && target->GetScrollRange() > 0) mOwner->SetPos(mOwner->GetPos());
  return TRUE;
}

WINBOOL CTxtWinHost::TxSetScrollPos(INT bar, INT pos, WINBOOL /*redraw*/) {
  if (!mOwner) return TRUE;
  ScrollBar* target = bar == SB_VERT   ? mOwner->GetVerticalScrollBar()
                      : bar == SB_HORZ ? mOwner->GetHorizontalScrollBar()
                                       : nullptr;
  if (target) target->SetScrollPos(pos);
  return TRUE;
}

void CTxtWinHost::TxInvalidateRect(LPCRECT rect, WINBOOL /*mode*/) {
  if (!mOwner || !mOwner->GetHost()) return;
  // A null rectangle stands for the whole client area.
  RECT area = rect ? *rect : mClientRect;
  // Text coordinates become window coordinates: with a vertical scroll of 100, an area starting at
  // 120 is invalidated at 20.
  const POINT scroll = mOwner->GetScrollOffset();
  ::OffsetRect(&area, -scroll.x, -scroll.y);
  // The window repaints a layered window itself as well.
  mOwner->GetHost()->InvalidateClientRect(area);
}

void CTxtWinHost::TxViewChange(WINBOOL /*update*/) {}

// No system caret is made; the control draws its own, so only the size is used and the bitmap is
// ignored.
WINBOOL CTxtWinHost::TxCreateCaret(HBITMAP /*bitmap*/, INT width, INT height) {
  if (mOwner) mOwner->SetCaretSize(width, height);
  return TRUE;
}

WINBOOL CTxtWinHost::TxShowCaret(WINBOOL show) {
  // The control blinks a caret of its own, but follows the text services
  // when they hide theirs (some hide it for a selection without moving it).
  if (mOwner && !show) mOwner->ShowCaret(false);
  return TRUE;
}

WINBOOL CTxtWinHost::TxSetCaretPos(INT x, INT y) {
  if (!mOwner) return TRUE;
  mOwner->SetCaretPos(x, y);
  // Equal ends mean an empty selection. With characters 3 to 8 selected the caret is hidden,
  // though its position has been stored all the same.
  const CHARRANGE selection = mOwner->GetSel();
  // No blinking caret in an edit without the focus.
  mOwner->ShowCaret(selection.cpMin == selection.cpMax && mOwner->IsFocused());
  return TRUE;
}

// The control runs the timer under the text services' own id, so TxKillTimer can name the same one
// later.
WINBOOL CTxtWinHost::TxSetTimer(UINT id, UINT timeoutMs) {
  mTimer = true;
  if (mOwner) mOwner->StartTxTimer(id, timeoutMs);
  return TRUE;
}

void CTxtWinHost::TxKillTimer(UINT id) {
  if (mOwner) mOwner->StopTxTimer(id);
  mTimer = false;
}

void CTxtWinHost::TxScrollWindowEx(INT, INT, LPCRECT, LPCRECT, HRGN, LPRECT, UINT) {}

// Capture is released only if this control's window holds it, so one taken by another window stays
// untouched.
void CTxtWinHost::TxSetCapture(WINBOOL capture) {
  const HWND hwnd = GetHwnd();
  if (capture) {
    if (hwnd) ::SetCapture(hwnd);
  } else if (hwnd && ::GetCapture() == hwnd) {
    ::ReleaseCapture();
  }
  mCaptured = capture != FALSE;
}

// Windowless text has no window of its own to focus, so the control is asked instead.
void CTxtWinHost::TxSetFocus() {
  if (mOwner) mOwner->SetFocus();
}

void CTxtWinHost::TxSetCursor(HCURSOR cursor, WINBOOL /*text*/) {
  ::SetCursor(cursor);
}

// Without a window or a point this returns FALSE and converts nothing.
WINBOOL CTxtWinHost::TxScreenToClient(LPPOINT point) {
  const HWND hwnd = GetHwnd();
  return hwnd && point ? ::ScreenToClient(hwnd, point) : FALSE;
}

WINBOOL CTxtWinHost::TxClientToScreen(LPPOINT point) {
  const HWND hwnd = GetHwnd();
  return hwnd && point ? ::ClientToScreen(hwnd, point) : FALSE;
}

// Accepted without being recorded: mInPlaceActive changes only through Init and SetInPlaceActive.
HRESULT CTxtWinHost::TxActivate(LONG* /*oldState*/) {
  return S_OK;
}

HRESULT CTxtWinHost::TxDeactivate(LONG /*newState*/) {
  return S_OK;
}

// May call back into the text services, because GetControlRect measures the text when it is not
// top-aligned.
HRESULT CTxtWinHost::TxGetClientRect(LPRECT rect) {
  if (!rect) return E_INVALIDARG;
  *rect = GetControlRect();
  return S_OK;
}

// No inset is added, so any padding has to be part of the client rectangle already.
HRESULT CTxtWinHost::TxGetViewInset(LPRECT rect) {
  if (!rect) return E_INVALIDARG;
  *rect = RECT{0, 0, 0, 0};
  return S_OK;
}

// The larger CHARFORMAT2W begins with the members of CHARFORMATW, and cbSize tells the reader
// which one it got. The pointer leads into this host, so it is valid only as long as the host
// lives.
HRESULT CTxtWinHost::TxGetCharFormat(const CHARFORMATW** format) {
  if (!format) return E_INVALIDARG;
  *format = reinterpret_cast<const CHARFORMATW*>(&mCharFormat);
  return S_OK;
}

HRESULT CTxtWinHost::TxGetParaFormat(const PARAFORMAT** format) {
  if (!format) return E_INVALIDARG;
  *format = reinterpret_cast<const PARAFORMAT*>(&mParaFormat);
  return S_OK;
}

COLORREF CTxtWinHost::TxGetSysColor(int index) {
  return ::GetSysColor(index);
}

HRESULT CTxtWinHost::TxGetBackStyle(TXTBACKSTYLE* style) {
  if (!style) return E_INVALIDARG;
  *style = mTransparent ? TXTBACK_TRANSPARENT : TXTBACK_OPAQUE;
  return S_OK;
}

HRESULT CTxtWinHost::TxGetMaxLength(DWORD* length) {
  if (!length) return E_INVALIDARG;
  *length = static_cast<DWORD>(mMaxLength);
  return S_OK;
}

HRESULT CTxtWinHost::TxGetScrollBars(DWORD* scrollBars) {
  if (!scrollBars) return E_INVALIDARG;
  *scrollBars = mStyle & kScrollBarStyleMask;
  return S_OK;
}

// The character is given out whatever the style; TXTBIT_USEPASSWORD in TxGetPropertyBits decides
// whether it is used.
HRESULT CTxtWinHost::TxGetPasswordChar(TCHAR* passwordChar) {
  if (!passwordChar) return E_INVALIDARG;
  *passwordChar = mPasswordChar;
  return S_OK;
}

// The initial -1 means that there is no accelerator character.
HRESULT CTxtWinHost::TxGetAcceleratorPos(LONG* position) {
  if (!position) return E_INVALIDARG;
  *position = mAcceleratorPos;
  return S_OK;
}

HRESULT CTxtWinHost::TxGetExtent(LPSIZEL extent) {
  if (!extent) return E_INVALIDARG;
  *extent = mExtent;
  return S_OK;
}

// The reported format is not copied, so mCharFormat keeps what this host has set.
HRESULT CTxtWinHost::OnTxCharFormatChange(const CHARFORMATW* /*format*/) {
  return S_OK;
}

HRESULT CTxtWinHost::OnTxParaFormatChange(const PARAFORMAT* /*format*/) {
  return S_OK;
}

// Collects the bits that hold and then cuts them to the mask, so a property asked for but not
// listed here reads as off.
HRESULT CTxtWinHost::TxGetPropertyBits(DWORD mask, DWORD* bits) {
  if (!bits) return E_INVALIDARG;
  DWORD all = 0;
  if (mRich) all |= TXTBIT_RICHTEXT;
  if (mStyle & ES_MULTILINE) all |= TXTBIT_MULTILINE;
  if (mStyle & ES_READONLY) all |= TXTBIT_READONLY;
  if (mStyle & ES_PASSWORD) all |= TXTBIT_USEPASSWORD;
  // The style bit is the negative of the property: hiding the selection without focus is the
  // default, and ES_NOHIDESEL turns it off.
  if (!(mStyle & ES_NOHIDESEL)) all |= TXTBIT_HIDESELECTION;
  if (mAutoWordSelect) all |= TXTBIT_AUTOWORDSEL;
  if (mWordWrap) all |= TXTBIT_WORDWRAP;
  if (mAllowBeep) all |= TXTBIT_ALLOWBEEP;
  if (mSaveSelection) all |= TXTBIT_SAVESELECTION;
  *bits = mask & all;
  return S_OK;
}

HRESULT CTxtWinHost::TxNotify(DWORD code, void* data) {
  // Only EN_CHANGE is held back while a format is applied; other notifications still reach the
  // control.
  if (mApplyingFormat && code == EN_CHANGE) return S_OK;
  if (mOwner) mOwner->OnTxNotify(code, data);
  return S_OK;
}

// No input context is offered, which leaves TxImmReleaseContext nothing to release.
HIMC CTxtWinHost::TxImmGetContext() {
  return nullptr;
}

void CTxtWinHost::TxImmReleaseContext(HIMC /*context*/) {}

HRESULT CTxtWinHost::TxGetSelectionBarWidth(LONG* width) {
  if (!width) return E_INVALIDARG;
  *width = mSelectionBarWidth;
  return S_OK;
}

}  // namespace ui
