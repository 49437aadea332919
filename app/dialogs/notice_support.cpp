#include "app/dialogs/notice_support.h"

#include "app/shell/font_override.h"
#include "ui/controls/label.h"
#include "ui/core/lang_string_table.h"
#include "ui/core/window.h"

bool ShowOwnerModal(ui::Window* window, HWND owner) {
  if (!window) return false;
  if (!window->Create(owner, L"Dialog", kNoticeStyle, 0, true)) return false;
  if (owner) ::EnableWindow(owner, FALSE);
  window->ShowWindow(true, true);
  window->SetModal(true);
  window->CenterWindow();
  return true;
}

void ReleaseModalOwner(ui::Window* window) {
  if (!window || !window->IsModal()) return;
  window->SetModal(false);
  const HWND hwnd = window->GetHWND();
  const HWND owner = hwnd ? ::GetWindow(hwnd, GW_OWNER) : nullptr;
  if (!owner) return;
  ::EnableWindow(owner, TRUE);
  ::SetFocus(owner);
}

namespace {

struct CloseByTitle {
  const std::wstring* title;
  std::vector<HWND> matches;
};

BOOL CALLBACK CollectByTitle(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<CloseByTitle*>(param);
  DWORD processId = 0;
  ::GetWindowThreadProcessId(hwnd, &processId);
  if (processId != ::GetCurrentProcessId()) return TRUE;
  const int length = ::GetWindowTextLengthW(hwnd);
  if (length <= 0 || static_cast<size_t>(length) != search->title->size()) return TRUE;
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(hwnd, &text[0], length + 1)));
  if (text == *search->title) search->matches.push_back(hwnd);
  return TRUE;
}

}  // namespace

int CloseWindowsByTitle(const std::wstring& title) {
  if (title.empty()) return 0;
  CloseByTitle search{&title, {}};
  ::EnumWindows(CollectByTitle, reinterpret_cast<LPARAM>(&search));
  // Closed after the walk: a close may end or create other windows.
  int closed = 0;
  for (HWND hwnd : search.matches) {
    if (!::IsWindow(hwnd)) continue;
    ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
    ++closed;
  }
  return closed;
}

std::wstring FormFontId(int row) {
  if (!g_formFontTable || row < 0 || row >= kFontOverrideRows) return std::wstring();
  return g_formFontTable[row].fontId;
}

void ApplyFormFont(ui::Control* control, int row) {
  if (auto* label = dynamic_cast<ui::Label*>(control)) {
    label->SetFont(FormFontId(row));
  } else if (auto* labelBox = dynamic_cast<ui::LabelBox*>(control)) {
    labelBox->SetFont(FormFontId(row));
  }
}

std::wstring LangText(const std::wstring& id) {
  return ui::LangStringTable::Instance().GetString(id);
}

std::wstring FillPlaceholders(const std::wstring& format, const std::vector<std::wstring>& values,
                              size_t maxChars) {
  std::wstring out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    const wchar_t c = format[i];
    if (c == L'%' && i + 1 < format.size()) {
      const wchar_t kind = format[i + 1];
      if (kind == L'%') {
        out += L'%';
        ++i;
        continue;
      }
      if ((kind == L's' || kind == L'd') && next < values.size()) {
        out += values[next++];
        ++i;
        continue;
      }
    }
    out += c;
  }
  if (maxChars && out.size() > maxChars) out.resize(maxChars);
  return out;
}
