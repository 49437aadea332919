// The host through which a ui::RichEdit uses the platform's windowless
// rich-edit text services: it loads the text-services library, creates a
// text-services object with itself as the host, keeps the character and
// paragraph formats, the client rectangle and the edit style, and answers
// the text services' host callbacks from the state of its control and of
// the control's window.
//
// The ITextHost methods keep the toolchain header's calling convention
// (thiscall on 32-bit x86, like the platform's own hosts); only the
// IUnknown methods are stdcall. Each ui::RichEdit owns one host through
// one reference; the host deletes itself when the last reference goes.
// UI thread only: the text services call back synchronously from within
// the control's calls.
#pragma once

#include <windows.h>
#include <richedit.h>
#include <ole2.h>
#include <textserv.h>

#include <cstdint>
#include <string>

namespace ui {

class RichEdit;

// The text-services library to load for a program in moduleDirectory (with
// its trailing separator): the private copy there when the file exists,
// else the system's library by name.
std::wstring ChooseTextServicesLibrary(const std::wstring& moduleDirectory);

// The RGB of an ARGB colour of the colour table, as GDI wants it.
COLORREF ArgbToColorRef(uint32_t argb);

// What the control hands to Init: its edit style and initial text.
struct TxtWinHostCreateArgs {
  DWORD style = ES_MULTILINE;
  std::wstring windowName;  // initial text; empty: none
};

class CTxtWinHost : public ITextHost {
 public:
  static constexpr LONG kDefaultMaxLength = 32767;
  // File looked for in the program's folder before the system's library.
  static constexpr wchar_t kPrivateLibraryName[] = L"msftedit50.dll";
  static constexpr wchar_t kSystemLibraryName[] = L"msftedit.dll";
  // Reported while the password style is on (the text services mask with it).
  static constexpr WCHAR kPasswordChar = L'*';

  CTxtWinHost();

  // Builds the formats, loads the library and creates the text services;
  // false when the library, its entry point, the interface or the initial
  // text cannot be had. The caller releases a host whose Init failed.
  bool Init(RichEdit* control, const TxtWinHostCreateArgs* args);

  // Forgets the control and releases the text services (which may hold a
  // reference to this host); the control calls it before its last Release.
  void Shutdown();

  ITextServices* GetTextServices() const { return mTextServices; }
  // The library file the text services were loaded from (full path for the
  // private copy, the bare name for the system's).
  const std::wstring& GetLibraryName() const { return mLibraryName; }

  // The text rectangle in window coordinates; extent follows in HIMETRIC.
  void SetClientRect(const RECT& rect);
  const RECT& GetClientRect() const { return mClientRect; }
  SIZEL GetExtent() const { return mExtent; }
  // The client rectangle moved down for a centred or bottom text.
  RECT GetControlRect();
  // Lets the text services set the cursor when the point (window
  // coordinates) lies in the text; false otherwise.
  bool DoSetCursor(POINT point);

  // Face, size, charset and effects of the font (null: nothing).
  void SetFont(HFONT font);
  void SetColor(COLORREF color);
  const CHARFORMAT2W& GetCharFormat() const { return mCharFormat; }
  const PARAFORMAT2& GetParaFormat() const { return mParaFormat; }

  void SetTransparent(bool transparent);
  bool IsTransparent() const { return mTransparent; }
  void SetRichTextFlag(bool rich);
  bool IsInPlaceActive() const { return mInPlaceActive; }
  void SetInPlaceActive(bool active) { mInPlaceActive = active; }
  DWORD GetStyle() const { return mStyle; }
  bool IsWordWrap() const { return mWordWrap; }
  bool IsCaptured() const { return mCaptured; }
  bool IsTimerSet() const { return mTimer; }
  LONG GetMaxLength() const { return mMaxLength; }
  void SetMaxLength(LONG length);

  // The natural height of the text laid out at width (pixels); -1 when the
  // text services cannot say.
  LONG MeasureNaturalHeight(LONG width);
  // The natural width of the text without a width limit; -1 on failure.
  LONG MeasureNaturalWidth();

  // IUnknown.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // ITextHost, in the interface's order.
  HDC TxGetDC() override;
  INT TxReleaseDC(HDC dc) override;
  WINBOOL TxShowScrollBar(INT bar, WINBOOL show) override;
  WINBOOL TxEnableScrollBar(INT bar, INT arrows) override;
  WINBOOL TxSetScrollRange(INT bar, LONG minPos, INT maxPos, WINBOOL redraw) override;
  WINBOOL TxSetScrollPos(INT bar, INT pos, WINBOOL redraw) override;
  void TxInvalidateRect(LPCRECT rect, WINBOOL mode) override;
  void TxViewChange(WINBOOL update) override;
  WINBOOL TxCreateCaret(HBITMAP bitmap, INT width, INT height) override;
  WINBOOL TxShowCaret(WINBOOL show) override;
  WINBOOL TxSetCaretPos(INT x, INT y) override;
  WINBOOL TxSetTimer(UINT id, UINT timeoutMs) override;
  void TxKillTimer(UINT id) override;
  void TxScrollWindowEx(INT dx, INT dy, LPCRECT scroll, LPCRECT clip, HRGN updateRegion,
                        LPRECT updateRect, UINT flags) override;
  void TxSetCapture(WINBOOL capture) override;
  void TxSetFocus() override;
  void TxSetCursor(HCURSOR cursor, WINBOOL text) override;
  WINBOOL TxScreenToClient(LPPOINT point) override;
  WINBOOL TxClientToScreen(LPPOINT point) override;
  HRESULT TxActivate(LONG* oldState) override;
  HRESULT TxDeactivate(LONG newState) override;
  HRESULT TxGetClientRect(LPRECT rect) override;
  HRESULT TxGetViewInset(LPRECT rect) override;
  HRESULT TxGetCharFormat(const CHARFORMATW** format) override;
  HRESULT TxGetParaFormat(const PARAFORMAT** format) override;
  COLORREF TxGetSysColor(int index) override;
  HRESULT TxGetBackStyle(TXTBACKSTYLE* style) override;
  HRESULT TxGetMaxLength(DWORD* length) override;
  HRESULT TxGetScrollBars(DWORD* scrollBars) override;
  HRESULT TxGetPasswordChar(TCHAR* passwordChar) override;
  HRESULT TxGetAcceleratorPos(LONG* position) override;
  HRESULT TxGetExtent(LPSIZEL extent) override;
  HRESULT OnTxCharFormatChange(const CHARFORMATW* format) override;
  HRESULT OnTxParaFormatChange(const PARAFORMAT* format) override;
  HRESULT TxGetPropertyBits(DWORD mask, DWORD* bits) override;
  HRESULT TxNotify(DWORD code, void* data) override;
  HIMC TxImmGetContext() override;
  void TxImmReleaseContext(HIMC context) override;
  HRESULT TxGetSelectionBarWidth(LONG* width) override;

  // Deleted through Release only.
  virtual ~CTxtWinHost();

 private:
  CTxtWinHost(const CTxtWinHost&) = delete;
  CTxtWinHost& operator=(const CTxtWinHost&) = delete;

  HWND GetHwnd() const;
  int GetLogPixelsY();
  int GetLogPixelsX();
  // Fills the character format from the control's font id and colour.
  void InitCharFormat();
  void ApplyFontToCharFormat(const LOGFONTW& font, bool keepEffects);
  void InitParaFormat();
  bool LoadTextServices();
  // TxGetNaturalSize of the text (width in: the layout width), then the
  // real client rectangle back to the text services.
  bool MeasureNaturalSize(LONG* width, LONG* height);
  // Tells the text services that a property changed (and, because not every
  // implementation reads a changed character format back through the host,
  // gives it the format directly as well).
  void NotifyCharFormatChange();

  RichEdit* mOwner = nullptr;  // not owned; the control owns this host
  LONG mRefCount = 1;
  ITextServices* mTextServices = nullptr;  // one reference, released by the destructor
  HMODULE mLibrary = nullptr;              // one LoadLibrary reference
  std::wstring mLibraryName;
  DWORD mStyle = ES_MULTILINE;
  bool mAutoWordSelect = false;
  bool mWordWrap = false;
  bool mAllowBeep = false;
  bool mRich = false;
  bool mSaveSelection = false;
  bool mInPlaceActive = false;
  bool mTransparent = true;
  bool mTimer = false;
  bool mCaptured = false;
  bool mMeasuring = false;  // guards GetControlRect against its own measurement
  bool mApplyingFormat = false;
  LONG mSelectionBarWidth = 0;
  LONG mMaxLength = kDefaultMaxLength;
  RECT mClientRect = {0, 0, 0, 0};
  SIZEL mExtent = {0, 0};
  CHARFORMAT2W mCharFormat = {};
  PARAFORMAT2 mParaFormat = {};
  LONG mAcceleratorPos = -1;
  WCHAR mPasswordChar = kPasswordChar;
  HDC mOwnDC = nullptr;  // for a control without a window; deleted by the destructor
};

}  // namespace ui
