// What a test sets in the desktop-duplication stand-in: a small text file,
// C:\dxgi-standin.ini in the Wine prefix, read again at every enumeration,
// duplication and acquire, so a test (or a journey from the Linux side)
// changes it while the program runs. One "key=value" a line:
//   output=left,top,right,bottom   an output's desktop rectangle (up to two
//                                  lines); none: one output, the primary screen
//   rotation=N                     DXGI_MODE_ROTATION of every output (1 identity)
//   row_padding=N                  bytes after each row of a mapped staging texture
//   max_duplicators=N              processes that may duplicate one output at once
//   duplicate_error=NAME           DuplicateOutput fails with it
//   device_error=NAME              D3D11CreateDevice fails with it
//   fail_after=N,NAME              a duplication's acquire after its N-th picture
//                                  fails with it (access_lost and desktop_switch
//                                  for good, device_removed and device_hung
//                                  remove the device)
// NAME: access_lost, desktop_switch, access_denied, unsupported,
// not_currently_available, session_disconnected, device_removed,
// device_hung, invalid_call, fail.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace standin {

constexpr wchar_t kControlPath[] = L"C:\\dxgi-standin.ini";

struct FrameFault {
  int afterPictures = 0;
  HRESULT error = S_OK;
  bool desktopSwitch = false;
};

struct Control {
  std::vector<RECT> outputs;  // empty: the primary screen alone
  int rotation = 1;           // DXGI_MODE_ROTATION_IDENTITY
  int rowPadding = 64;        // real drivers pad rows too; never none by default
  int maxDuplicators = 4;     // the system's default limit
  HRESULT duplicateError = S_OK;
  HRESULT deviceError = S_OK;
  std::vector<FrameFault> faults;
};

// The control as the file says now (the defaults where it is missing).
Control ReadControl();
// Parses the file's text; bounded, unknown lines ignored.
Control ParseControl(const std::string& text);
// The HRESULT a NAME stands for; S_OK when unknown.
HRESULT ErrorNamed(const std::string& name);

// The outputs' desktop rectangles the control gives, or the primary screen.
std::vector<RECT> OutputRects(const Control& control);

}  // namespace standin
