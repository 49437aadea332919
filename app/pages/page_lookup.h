// Control lookup inside a page or row by name, without regard to case. Works
// on subtrees that are not (yet) in a window, such as rows a provider fills
// before the list adopts them. Null when absent.
#pragma once

#include <string>

#include "ui/core/box.h"

ui::Control* FindSubControl(ui::Control* root, const std::wstring& name);

template <typename T>
T* FindSubControlAs(ui::Control* root, const std::wstring& name) {
  return dynamic_cast<T*>(FindSubControl(root, name));
}
