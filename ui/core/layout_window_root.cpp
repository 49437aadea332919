/*
 * Applies the root element of a layout to a window or to the global resources.
 * ApplyLayoutRootToWindow chooses by root name, then passes a "Window" root's attributes one at a
 * time, in document order, to ApplyWindowAttribute. Order matters there: the size limits read the
 * shadow as it stands at that moment, and the height share reads the limits and initial size
 * already set.
 */
#include "ui/core/layout_window_root.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "ui/core/attribute_util.h"
#include "ui/core/dpi_scaler.h"
#include "ui/core/global_xml_reader.h"
#include "ui/core/window.h"
#include "ui/core/xml_parser.h"

namespace ui {
namespace {

// A size limit of the layout ("mininfo", "maxinfo"): DPI-scaled, and a
// non-zero value grows by the shadow that the window carries around it.
SIZE ScaledLimit(const std::wstring& value, const Window& window) {
  SIZE size = ParseSizeAttribute(value);
  DpiScaler* scaler = DpiScaler::Instance();
  size.cx = scaler->ScaleInt(size.cx);
  size.cy = scaler->ScaleInt(size.cy);
  if (window.GetShadow().IsAttached()) {
    const RECT padding = window.GetShadow().GetPadding();
    // Zero is kept as "no limit" and must not grow into a real one. With shadow padding of 10 on
    // each side, a scaled width of 450 becomes 470, while 0 stays 0.
    if (size.cx != 0) size.cx += padding.left + padding.right;
    if (size.cy != 0) size.cy += padding.top + padding.bottom;
  }
  return size;
}

// "heightpercent": the window's height as a share of its monitor's work
// area, within its limits; the width stays.
void ApplyHeightPercent(Window* window, double percent) {
  // Stored before the monitor lookup, so the window keeps the percentage even if the lookup fails
  // and the size is left alone.
  window->SetHeightPercent(percent);
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  if (!::GetMonitorInfoW(::MonitorFromWindow(window->GetHWND(), MONITOR_DEFAULTTOPRIMARY),
                         &monitor)) {
    return;
  }
  // The value is a fraction despite its name: 0.5 of a work area 1040 pixels high gives 520.
  int height = static_cast<int>((monitor.rcWork.bottom - monitor.rcWork.top) * percent);

  const bool shadow = window->GetShadow().IsAttached();
  const RECT padding = shadow ? window->GetShadow().GetPadding() : RECT{0, 0, 0, 0};
  int minHeight = window->GetMinInfo().cy;
  int maxHeight = window->GetMaxInfo().cy;
  // The limits include the shadow padding but height does not, so it is taken off before
  // comparing. A minimum of 620 with 10 above and below becomes 600 and lifts a height of 520 to
  // 600.
  if (minHeight != 0) minHeight -= padding.top + padding.bottom;
  if (maxHeight != 0) maxHeight -= padding.top + padding.bottom;
  if (minHeight != 0) height = std::max(height, minHeight);
  // Applied after the minimum, so the maximum wins if the two contradict each other.
  if (maxHeight != 0) height = std::min(height, maxHeight);

  int width = window->GetInitialSize().cx;
  if (width != 0) width -= padding.left + padding.right;
  // SetInitialSize adds the padding back and sizes a window without root.
  window->SetInitialSize(width, height, false);
}

// Names not listed are ignored without a log line. Caption and corner sizes are scaled here,
// whereas the sizebox and shadowcorner rectangles are handed over as parsed, so check the setter
// before moving any scaling.
void ApplyWindowAttribute(Window* window, const std::wstring& name, const std::wstring& value) {
  DpiScaler* scaler = DpiScaler::Instance();
  if (name == L"size") {
    const SIZE size = ParseSizeAttribute(value);
    window->SetInitialSize(size.cx, size.cy, true);
  } else if (name == L"heightpercent") {
    ApplyHeightPercent(window, std::wcstod(value.c_str(), nullptr));
  } else if (name == L"sizebox") {
    window->SetSizeBox(ParseRectAttribute(value));
  } else if (name == L"caption") {
    RECT caption = ParseRectAttribute(value);
    scaler->ScaleRect(caption);
    window->SetCaptionRect(caption);
  } else if (name == L"textid") {
    window->SetTitleById(value);
  } else if (name == L"roundcorner") {
    SIZE corner = ParseSizeAttribute(value);
    corner.cx = scaler->ScaleInt(corner.cx);
    corner.cy = scaler->ScaleInt(corner.cy);
    window->SetRoundCorner(corner);
  } else if (name == L"mininfo") {
    window->SetMinInfo(ScaledLimit(value, *window));
  } else if (name == L"maxinfo") {
    window->SetMaxInfo(ScaledLimit(value, *window));
  } else if (name == L"shadowattached") {
    window->GetShadow().SetAttached(IsTrueAttribute(value));
  } else if (name == L"shadowimage") {
    window->GetShadow().SetImageAttribute(value);
  } else if (name == L"shadowcorner") {
    window->GetShadow().SetPadding(ParseRectAttribute(value));
  } else if (name == L"alphafixcorner" || name == L"custom_shadow") {
    RECT corner = ParseRectAttribute(value);
    scaler->ScaleRect(corner);
    window->SetAlphaFixCorner(corner);
  }
}

}  // namespace

void ApplyLayoutRootToWindow(const XmlNode& root, Window* window) {
  if (!window || !root.IsValid()) return;
  const wchar_t* rootName = root.GetName();
  if (std::wcscmp(rootName, L"Global") == 0) {
    GlobalXmlReader::ApplyGlobalRoot(root);
    return;
  }
  if (std::wcscmp(rootName, L"Window") != 0) return;
  // The attributes need a native window, but the classes below do not: they are entered even when
  // there is no handle yet.
  if (window->GetHWND()) {
    const int count = root.GetAttributeCount();
    for (int i = 0; i < count; ++i) {
      ApplyWindowAttribute(window, root.GetAttributeName(i), root.GetAttributeValue(i));
    }
  }
  for (XmlNode child = root.GetChild(); child.IsValid(); child = child.GetSibling()) {
    if (std::wcscmp(child.GetName(), L"Class") != 0) continue;
    // Starts as an empty string, which the test below treats as a class without a name and skips.
    wchar_t name[kXmlValueBufferSize] = {};
    child.GetAttributeValue(L"name", name);
    if (name[0] == L'\0') continue;
    window->AddClass(name, GlobalXmlReader::MakeClassAttributeList(child));
  }
}

}  // namespace ui
