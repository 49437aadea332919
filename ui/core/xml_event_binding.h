// Reactions that layout files bind to events ("Event" and "BubbledEvent"
// elements): when the event reaches the control that carries the element,
// an attribute list is applied to a receiver control found by name.
#pragma once

#include <memory>
#include <string>

#include "base/weak_callback.h"
#include "ui/core/event_args.h"

namespace ui {

class Control;

// Finds the receiver and applies the attribute list to it. A receiver
// written "./name" or ".\name" is searched (ignoring case) below control,
// control included; any other name is looked up exactly in control's window
// (in the tree control belongs to when it has no window). An unknown
// receiver changes nothing. Always true: the event goes on.
bool OnApplyAttributeList(Control* control, const std::wstring& receiver,
                          const std::wstring& attributeList);

// One XML event handler. Once the carrying control is gone it does nothing
// and returns false.
struct XmlEventBinding {
  using ApplyFunction = bool (*)(Control* control, const std::wstring& receiver,
                                 const std::wstring& attributeList);

  std::weak_ptr<nbase::WeakFlag> mFlag;  // of the carrying control
  ApplyFunction mApply = &OnApplyAttributeList;
  std::wstring mAttributeList;
  std::wstring mReceiver;
  Control* mControl = nullptr;  // not owned

  bool operator()(EventArgs* args) const;
};

}  // namespace ui
