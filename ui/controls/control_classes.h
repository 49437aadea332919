// Installs the classes of the control set behind the element names of layout
// files (layout_element_table.h). The program calls it once at start-up,
// before the first layout is built.
#pragma once

namespace ui {

void RegisterControlClasses();

}  // namespace ui
