/*
 * Stores one pair of notification callables and forwards each emit to the matching one.
 * Registering again replaces the pair, and an emit without a callable does nothing.
 */
#include "ui/controls/virtual_tile_interface.h"

namespace ui {

VirtualTileInterface::~VirtualTileInterface() = default;

void VirtualTileInterface::SetNotifyCallbacks(const DataChangedCallback& dataChanged,
                                              const CountChangedCallback& countChanged) {
  mDataChanged = dataChanged;
  mCountChanged = countChanged;
}

void VirtualTileInterface::EmitDataChanged(int start, int end) {
  if (mDataChanged) mDataChanged(start, end);
}

void VirtualTileInterface::EmitCountChanged() {
  if (mCountChanged) mCountChanged();
}

}  // namespace ui
