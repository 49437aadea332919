// ui::RichEdit: creation, attributes, text, look, caret and timers.
#include "ui/controls/rich_edit.h"

#include <richedit.h>

#include <vector>

#include "base/log.h"
#include "base/string_util.h"
#include "ui/controls/image_string.h"
#include "ui/controls/txt_win_host.h"
#include "ui/core/attribute_util.h"
#include "ui/core/control_host.h"
#include "ui/core/global_resources.h"
#include "ui/core/lang_string_table.h"
#include "ui/core/layout.h"
#include "ui/core/timer_service.h"
#include "ui/core/window.h"

namespace ui {

namespace {

// Code page 1200 is UTF-16, the form of wchar_t on Windows, so length and text are asked for in
// the same units.
constexpr UINT kUnicodeCodePage = 1200;

// Colour names may come with leading blanks or control characters.
std::wstring TrimColorName(const std::wstring& value) {
  // Only leading characters up to the blank are dropped; trailing ones stay part of the name.
  size_t start = 0;
  while (start < value.size() && value[start] <= L' ') ++start;
  return value.substr(start);
}

}  // namespace

// The deleter of mHost. Release gives up only this control's reference, so the host is shut down
// first, while that reference still keeps it alive.
void RichEdit::HostRelease::operator()(CTxtWinHost* host) const {
  host->Shutdown();
  host->Release();
}

RichEdit::RichEdit() : ScrollableBox(new Layout()) {}

RichEdit::~RichEdit() {
  // First the host: the text services wind down while the control still
  // stands, and reach it no more.
  mHost.reset();
  // The timer callbacks capture this control, so their flags go before the control does.
  mTxTimers.clear();
  mCaretBlinkFlag.Cancel();
}

// Runs once and builds the host from what the attributes have collected so far: mHostStyle and
// mText are read here, and the length limit is handed over once the host stands.
void RichEdit::DoInit() {
  if (mInitialised) return;
  TxtWinHostCreateArgs args;
  args.style = mHostStyle;
  args.windowName = mText;
  std::unique_ptr<CTxtWinHost, HostRelease> host(new CTxtWinHost());
  // The host stays in the local until Init succeeds. While Init runs, TxSendMessage still finds no
  // host and returns S_FALSE; after a failure the local's deleter shuts the host down and mHost
  // stays null.
  if (host->Init(this, &args)) mHost = std::move(host);
  if (mHost) {
    mHost->SetTransparent(true);
    LRESULT ignored = 0;
    // Zero turns all language options off, among them the automatic change of font and keyboard.
    TxSendMessage(EM_SETLANGOPTIONS, 0, 0, &ignored);
    // A rich edit sends EN_CHANGE only when this mask asks for it; without the line OnTextChange
    // would not be called.
    TxSendMessage(EM_SETEVENTMASK, 0, ENM_CHANGE, &ignored);
    mHost->SetMaxLength(mLimitText);
    ActivateInPlace();
    if (mVerticalScrollBar) mVerticalScrollBar->SetScrollRange(0);
    if (mHorizontalScrollBar) mHorizontalScrollBar->SetScrollRange(0);
  }
  // Set after a failure too, so creation is not tried again. Without a host GetText returns an
  // empty string.
  mInitialised = true;
}

// Attributes -----------------------------------------------------------------

void RichEdit::ApplyStyleBit(DWORD bit, const std::wstring& value) {
  // Only the exact words count; another value leaves the bit as it was. The bit goes into
  // mHostStyle alone, which DoInit passes to the host.
  if (value == L"true") {
    mHostStyle |= bit;
  } else if (value == L"false") {
    mHostStyle &= ~bit;
  }
}

void RichEdit::SetScrollBarAttribute(bool vertical, const std::wstring& value) {
  const DWORD bar = vertical ? WS_VSCROLL : WS_HSCROLL;
  const DWORD other = vertical ? WS_HSCROLL : WS_VSCROLL;
  const bool on = value == L"true";
  if (on) {
    mHostStyle |= bar | ES_DISABLENOSCROLL;
  } else {
    mHostStyle &= ~bar;
    // ES_DISABLENOSCROLL serves both bars, so it goes only when the other bar is off too:
    // switching the vertical bar off while WS_HSCROLL is set keeps it.
    if (!(mHostStyle & other)) mHostStyle &= ~static_cast<DWORD>(ES_DISABLENOSCROLL);
  }
  // EnableScrollBar takes both bars at once, so the other one is passed its present state, read
  // from whether its object exists.
  if (vertical) {
    EnableScrollBar(on, mHorizontalScrollBar != nullptr);
  } else {
    EnableScrollBar(mVerticalScrollBar != nullptr, on);
  }
}

void RichEdit::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"vscrollbar") {
    SetScrollBarAttribute(true, value);
  } else if (name == L"hscrollbar") {
    SetScrollBarAttribute(false, value);
  } else if (name == L"autovscroll") {
    ApplyStyleBit(ES_AUTOVSCROLL, value);
  } else if (name == L"autohscroll") {
    ApplyStyleBit(ES_AUTOHSCROLL, value);
  } else if (name == L"multiline") {
    ApplyStyleBit(ES_MULTILINE, value);
  } else if (name == L"readonly") {
    ApplyStyleBit(ES_READONLY, value);
    if (value == L"true" || value == L"false") mReadOnly = value == L"true";
  } else if (name == L"password") {
    ApplyStyleBit(ES_PASSWORD, value);
    if (value == L"true" || value == L"false") mPassword = value == L"true";
  } else if (name == L"number") {
    // Its own flag: the style bit of this name is also the one that keeps
    // disabled scroll bars, which a digits-only edit must not switch.
    if (value == L"true" || value == L"false") mNumberOnly = value == L"true";
  } else if (name == L"align") {
    // The words are searched for inside the value, so "hcenter,vcenter" sets both directions, and
    // of several horizontal words the last one tested wins. ES_LEFT is zero, so left means that
    // neither of the other bits is set.
    if (value.find(L"left") != std::wstring::npos) {
      mHostStyle &= ~static_cast<DWORD>(ES_CENTER | ES_RIGHT);
    }
    if (value.find(L"hcenter") != std::wstring::npos) {
      mHostStyle &= ~static_cast<DWORD>(ES_RIGHT);
      mHostStyle |= ES_CENTER;
    }
    if (value.find(L"right") != std::wstring::npos) {
      mHostStyle &= ~static_cast<DWORD>(ES_CENTER);
      mHostStyle |= ES_RIGHT;
    }
    if (value.find(L"top") != std::wstring::npos) mTextVerAlign = 0;
    if (value.find(L"vcenter") != std::wstring::npos) mTextVerAlign = 1;
    if (value.find(L"bottom") != std::wstring::npos) mTextVerAlign = 2;
  } else if (name == L"normaltextcolor") {
    mNormalColor = TrimColorName(value);
    // The colour is kept in any case but shown only if it belongs to the present state; SetEnabled
    // applies it later otherwise.
    if (IsEnabled()) SetTextColor(mNormalColor);
  } else if (name == L"disabledtextcolor") {
    mDisabledColor = TrimColorName(value);
    if (!IsEnabled()) SetTextColor(mDisabledColor);
  } else if (name == L"caretcolor") {
    mCaretColor = TrimColorName(value);
  } else if (name == L"promptmode") {
    // Accepted; the prompt is drawn whenever a prompt colour is set.
  } else if (name == L"promptcolor") {
    SetPromptColor(TrimColorName(value));
  } else if (name == L"prompttext") {
    SetPromptText(value);
  } else if (name == L"prompttextid") {
    SetPromptTextId(value);
  } else if (name == L"focusedimage") {
    AssignImageString(mFocusedImage, value);
    Invalidate();
  } else if (name == L"font") {
    SetFont(value);
  } else if (name == L"text") {
    SetText(value);
  } else if (name == L"textid") {
    // The id is resolved once and not kept, unlike the prompt's id, which GetPromptText looks up
    // at each call.
    SetText(LangStringTable::Instance().GetString(value));
  } else if (name == L"wanttab") {
    mWantTab = value == L"true";
  } else if (name == L"wantreturnmsg") {
    mWantReturnMsg = value == L"true";
  } else if (name == L"returnmsgwantctrl") {
    mReturnMsgWantCtrl = value == L"true";
  } else if (name == L"rich") {
    SetRich(value == L"true");
  } else if (name == L"textpadding") {
    // The space around the text, as the layout's padding of the box.
    GetLayout()->SetPadding(ParseRectAttribute(value), true);
    Arrange();
  } else {
    // Other names go to Box directly, past ScrollableBox::SetAttribute.
    Box::SetAttribute(name, value);
  }
}

void RichEdit::SetRich(bool rich) {
  mRich = rich;
  if (mHost) mHost->SetRichTextFlag(rich);
}

bool RichEdit::IsAllowTabStop() const {
  return IsEnabled();
}

void RichEdit::SetEnabled(bool enabled) {
  if (IsEnabled() == enabled) return;
  Box::SetEnabled(enabled);
  SetState(enabled ? kControlStateNormal : kControlStateDisabled);
  // A disabled edit gets no focus events: its caret stops now.
  if (!enabled) ShowCaret(false);
  // Overrides a colour that was set through SetTextColor itself.
  SetTextColor(enabled ? mNormalColor : mDisabledColor);
}

// Text -----------------------------------------------------------------------

HRESULT RichEdit::TxSendMessage(UINT message, WPARAM wParam, LPARAM lParam,
                                LRESULT* result) const {
  // Without text services the answer is S_FALSE and result is not written, so callers give their
  // output a value beforehand.
  ITextServices* services = mHost ? mHost->GetTextServices() : nullptr;
  if (!services) return S_FALSE;
  LRESULT ignored = 0;
  return services->TxSendMessage(message, wParam, lParam, result ? result : &ignored);
}

int RichEdit::GetTextLength() const {
  // GTL_DEFAULT matches the GT_DEFAULT of GetText: a paragraph end counts as one character in
  // both, so the buffer sized from this count fits the text.
  GETTEXTLENGTHEX length = {GTL_DEFAULT, kUnicodeCodePage};
  LRESULT count = 0;
  if (TxSendMessage(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0, &count) != S_OK) {
    return 0;
  }
  return count > 0 ? static_cast<int>(count) : 0;
}

std::wstring RichEdit::GetText() const {
  if (!mHost) return std::wstring();
  const int count = GetTextLength();
  if (count == 0) return std::wstring();
  // One more than the text for the terminator: 5 characters need a buffer of 6 and a cb of 12
  // bytes.
  std::vector<wchar_t> buffer(static_cast<size_t>(count) + 1, L'\0');
  GETTEXTEX request = {};
  // The size is in bytes, the terminator included.
  request.cb = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  request.flags = GT_DEFAULT;
  request.codepage = kUnicodeCodePage;
  LRESULT copied = 0;
  TxSendMessage(EM_GETTEXTEX, reinterpret_cast<WPARAM>(&request),
                reinterpret_cast<LPARAM>(buffer.data()), &copied);
  // Ends the string even if the call wrote nothing or filled the buffer; the result is cut at the
  // first zero.
  buffer.back() = L'\0';
  return std::wstring(buffer.data());
}

std::string RichEdit::GetUTF8Text() const {
  return nbase::WideToUtf8(GetText());
}

void RichEdit::SetText(const std::wstring& text) {
  // Kept for DoInit, which passes it to the host as the first text. GetText asks the host and not
  // this field, so it stays empty until the host exists.
  mText = text;
  if (!mInitialised || !mHost) return;
  // The range 0 to -1 selects everything, so the replacement swaps the whole text. The user cannot
  // undo it, as canUndo is false.
  SetSel(0, -1);
  ReplaceSel(text, false);
}

void RichEdit::SetUTF8Text(const std::string& text) {
  SetText(nbase::Utf8ToWide(text));
}

CHARRANGE RichEdit::GetSel() const {
  // This is also the answer when there is no host.
  CHARRANGE range = {0, 0};
  TxSendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range), nullptr);
  return range;
}

void RichEdit::SetSel(LONG start, LONG end) {
  CHARRANGE range = {start, end};
  TxSendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range), nullptr);
}

std::wstring RichEdit::GetSelText() const {
  if (!mHost) return std::wstring();
  const CHARRANGE range = GetSel();
  if (range.cpMax <= range.cpMin) return std::wstring();
  // EM_GETSELTEXT is given no buffer size, so the buffer has to hold the whole selection and its
  // terminator: a selection from 3 to 8 needs 6 characters.
  std::vector<wchar_t> buffer(static_cast<size_t>(range.cpMax - range.cpMin) + 1, L'\0');
  TxSendMessage(EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(buffer.data()), nullptr);
  buffer.back() = L'\0';
  return std::wstring(buffer.data());
}

void RichEdit::ReplaceSel(const std::wstring& text, bool canUndo) {
  // Passed as a zero-terminated string, so text behind an embedded zero is not inserted.
  TxSendMessage(EM_REPLACESEL, canUndo ? TRUE : FALSE, reinterpret_cast<LPARAM>(text.c_str()),
                nullptr);
}

void RichEdit::SetLimitText(int limit) {
  // Zero and negative limits are ignored and the former limit stays in force.
  if (limit <= 0) return;
  mLimitText = limit;
  if (mHost) mHost->SetMaxLength(limit);
}

// Look -----------------------------------------------------------------------

void RichEdit::SetFont(const std::wstring& fontId) {
  mFontId = fontId;
  if (!mHost) return;
  // If no font is found for the id, the host keeps its present font although mFontId already names
  // the new one.
  if (FontInfo* font = GlobalResources::GetFontInfo(fontId)) mHost->SetFont(font->hFont);
}

void RichEdit::SetTextColor(const std::wstring& colorName) {
  if (colorName == mCurrentColor) return;
  mCurrentColor = colorName;
  // A COLORREF has no alpha, so the alpha part of the named colour has no effect on the text.
  if (mHost) mHost->SetColor(ArgbToColorRef(GlobalResources::GetColorByName(colorName)));
}

std::wstring RichEdit::GetPromptText() const {
  // A literal prompt wins over the id, the other way round from a label, where the id comes first.
  if (mPromptText.empty() && !mPromptTextId.empty()) {
    return LangStringTable::Instance().GetString(mPromptTextId);
  }
  return mPromptText;
}

void RichEdit::SetPromptText(const std::wstring& text) {
  if (text == mPromptText) return;
  mPromptText = text;
  Invalidate();
}

void RichEdit::SetPromptTextId(const std::wstring& id) {
  if (id == mPromptTextId) return;
  mPromptTextId = id;
  Invalidate();
}

void RichEdit::SetPromptColor(const std::wstring& colorName) {
  mPromptColor = colorName;
  Invalidate();
}

// Notifications ----------------------------------------------------------------

void RichEdit::OnTxNotify(DWORD code, void* data) {
  switch (code) {
    case EN_CHANGE:
      OnTextChange();
      return;
    case EN_MSGFILTER:
    case EN_SELCHANGE:
    case EN_DROPFILES:
    case EN_PROTECTED:
    case EN_STOPNOUNDO:
    case EN_SAVECLIPBOARD:
    case EN_OLEOPFAILED:
    case EN_OBJECTPOSITIONS:
    case EN_DRAGDROPDONE: {
      Window* window = GetWindow();
      const HWND hwnd = window ? window->GetHWND() : nullptr;
      if (!data || !hwnd) return;
      // The structures of these notifications begin with an NMHDR. Its sender fields are filled in
      // here so that the message looks like one from a child window of its own.
      auto* header = static_cast<NMHDR*>(data);
      header->hwndFrom = hwnd;
      header->idFrom = static_cast<UINT_PTR>(::GetWindowLongPtrW(hwnd, GWLP_ID));
      header->code = code;
      ::SendMessageW(hwnd, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
      return;
    }
    default:
      return;
  }
}

void RichEdit::OnTextChange() {
  // Without a window the text changes with no event.
  if (!mWindow) return;
  SendEvent(kEventTextChange, 0, 0, 0, 0.0f, mWindow->GetLastMousePos());
}

// Caret and timers -----------------------------------------------------------------

void RichEdit::ShowCaret(bool show) {
  // Cancelled when showing as well: a repeated ShowCaret(true) restarts the blink with the caret
  // visible instead of adding a second timer that toggles against the first.
  mCaretBlinkFlag.Cancel();
  mCaretVisible = show;
  if (show) {
    // The weak flag ties the timer to the control, so the captured pointer is not used once the
    // destructor has cancelled the flag.
    TimerService::Instance()->AddTimer(
        mCaretBlinkFlag.ObtainWeakFlag(),
        [this]() {
          mCaretVisible = !mCaretVisible;
          Invalidate();
        },
        kCaretBlinkMs, TimerService::kRepeatForever);
  }
  Invalidate();
}

// Neither the position nor the size asks for a repaint; new values show with the next one.
void RichEdit::SetCaretPos(int x, int y) {
  mCaretPos = POINT{x, y};
}

void RichEdit::SetCaretSize(int width, int height) {
  mCaretSize = SIZE{width, height};
}

void RichEdit::StartTxTimer(UINT id, UINT intervalMs) {
  // The lookup creates an empty entry for a new id. An id already running has its flag cancelled
  // and used again, so one id never has two live timers.
  std::unique_ptr<nbase::WeakCallbackFlag>& flag = mTxTimers[id];
  if (flag) {
    flag->Cancel();
  } else {
    flag = std::make_unique<nbase::WeakCallbackFlag>();
  }
  // Each tick goes back to the text services as WM_TIMER with their own id, as a window's timer
  // would deliver it.
  TimerService::Instance()->AddTimer(
      flag->ObtainWeakFlag(),
      [this, id]() { TxSendMessage(WM_TIMER, id, 0, nullptr); },
      static_cast<int>(intervalMs), TimerService::kRepeatForever);
}

void RichEdit::StopTxTimer(UINT id) {
  auto it = mTxTimers.find(id);
  // Stopping an id that is not running does nothing.
  if (it == mTxTimers.end()) return;
  // The timer may be the one running now: its flag goes, the timer with it.
  std::unique_ptr<nbase::WeakCallbackFlag> flag = std::move(it->second);
  // The flag outlives the entry in the local, and a later start of the same id makes a fresh one.
  mTxTimers.erase(it);
  flag->Cancel();
}

}  // namespace ui
