// The data provider of a virtual tile box: it makes item controls, writes a
// data item into one, and counts the data items. Pages own their providers;
// a box only registers two notifications in one. UI thread only.
#pragma once

#include <functional>

#include "base/weak_callback.h"

namespace ui {

class Control;

class VirtualTileInterface : public virtual nbase::SupportWeakCallback {
 public:
  using DataChangedCallback = std::function<void(int start, int end)>;
  using CountChangedCallback = std::function<void()>;

  VirtualTileInterface() = default;

  // The order of these operations is part of the contract.
  ~VirtualTileInterface() override;
  // A new item control, which the box adopts as its child.
  virtual Control* CreateElement() = 0;
  // Writes data item index into a control made by CreateElement.
  virtual void FillElement(Control* control, int index) = 0;
  virtual int GetElementCount() = 0;

  // Replaces both notifications (an empty callable: none).
  void SetNotifyCallbacks(const DataChangedCallback& dataChanged,
                          const CountChangedCallback& countChanged);
  // Data items start to end (inclusive) changed.
  void EmitDataChanged(int start, int end);
  // The number of data items changed.
  void EmitCountChanged();

 private:
  DataChangedCallback mDataChanged;
  CountChangedCallback mCountChanged;
};

}  // namespace ui
