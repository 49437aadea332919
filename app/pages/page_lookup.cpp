#include "app/pages/page_lookup.h"

#include <cwchar>

ui::Control* FindSubControl(ui::Control* root, const std::wstring& name) {
  if (!root) return nullptr;
  return root->FindControl(
      [](ui::Control* control, LPVOID data) -> ui::Control* {
        const auto* wanted = static_cast<const std::wstring*>(data);
        return _wcsicmp(control->GetName().c_str(), wanted->c_str()) == 0 ? control : nullptr;
      },
      const_cast<std::wstring*>(&name), 0);
}
