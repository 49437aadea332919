/*
 * Applies an attribute list to a receiver control when a bound event fires. The call operator
 * first locks the carrying control's flag, then calls the stored function, which is
 * OnApplyAttributeList unless replaced. That function chooses between a subtree walk and the
 * window's name table by the spelling of the receiver. Both kinds of walk share one visitor, which
 * ends at the first match.
 */
#include "ui/core/xml_event_binding.h"

#include <cwchar>

#include "ui/core/box.h"
#include "ui/core/control.h"
#include "ui/core/window.h"

namespace ui {
namespace {

struct NameSearch {
  const std::wstring* name;
  bool ignoreCase;
};

Control* MatchName(Control* control, LPVOID data) {
  const auto* search = static_cast<const NameSearch*>(data);
  const std::wstring& name = control->GetName();
  // Unnamed controls are passed over, so an empty receiver finds nothing.
  if (name.empty()) return nullptr;
  const bool equal = search->ignoreCase ? _wcsicmp(name.c_str(), search->name->c_str()) == 0
                                        : name == *search->name;
  return equal ? control : nullptr;
}

Control* FindInSubtree(Control* top, const std::wstring& name, bool ignoreCase) {
  NameSearch search = {&name, ignoreCase};
  return top->FindControl(&MatchName, &search, 0);
}

}  // namespace

bool OnApplyAttributeList(Control* control, const std::wstring& receiver,
                          const std::wstring& attributeList) {
  if (!control) return true;
  Control* target = nullptr;
  // ".\title" searches for "title"; a bare "./" leaves an empty name and therefore no target.
  if (receiver.size() >= 2 && receiver[0] == L'.' && (receiver[1] == L'/' || receiver[1] == L'\\')) {
    const std::wstring name = receiver.substr(2);
    if (!name.empty()) target = FindInSubtree(control, name, true);
  } else if (Window* window = control->GetWindow()) {
    target = window->FindControlByName(receiver);
  } else {
    // A tree built without a window: its top control stands in for the
    // window's name table.
    Control* top = control;
    while (top->GetParent()) top = top->GetParent();
    target = FindInSubtree(top, receiver, false);
  }
  if (target) target->ApplyAttributeList(attributeList);
  return true;
}

bool XmlEventBinding::operator()(EventArgs* /*args*/) const {
  // As nbase::WeakCallback: nothing once the carrying control is gone.
  std::shared_ptr<nbase::WeakFlag> alive = mFlag.lock();
  // Checked before mControl is used, because that raw pointer is only valid while the flag lives.
  if (!alive || !mApply) return false;
  return mApply(mControl, mReceiver, mAttributeList);
}

}  // namespace ui
