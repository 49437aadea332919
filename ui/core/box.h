#pragma once

#include <memory>
#include <vector>

#include "ui/core/control.h"
#include "ui/core/layout.h"

namespace ui {

// The container of the control tree: an ordered list of children and the
// layout that positions them. Children are owned (deleted on removal) while
// auto destroy is set.
class Box : public Control {
 public:
  // A box with the base (float) layout.
  Box();
  // Takes ownership of the layout.
  explicit Box(Layout* layout);
  ~Box() override;

  // Overrides of ui::Control slots.
  using Control::SetWindow;
  void SetWindow(ControlHost* window, Box* parent, bool init) override;
  SIZE EstimateSize(SIZE available) override;
  void SetPos(RECT rect) override;
  void SetInternVisible(bool visible) override;
  void SetVisible(bool visible) override;
  void SetEnabled(bool enabled) override;
  bool IsAllowTabStop() const override;
  Control* FindControl(FindControlProc visitor, LPVOID data, UINT flags, int scrollX = 0,
                       int scrollY = 0) override;
  bool HandleMessageTemplate(EventArgs& args) override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void PaintChild(IRenderContext* render, const RECT& paint) override;
  void LoadImageCache() override;
  void UnLoadImageCache() override;
  void ClearImageCache() override;

  // Operations added by boxes, in contract order.
  virtual int FindSelectable(int index, bool forward = true) const;
  virtual Control* GetItemAt(int index) const;
  virtual int GetItemIndex(Control* control) const;
  virtual bool SetItemIndex(Control* control, int index);
  virtual int GetCount() const;
  virtual bool Add(Control* control);
  virtual bool AddAt(Control* control, int index);
  virtual bool Remove(Control* control);
  virtual bool RemoveAt(int index);
  virtual void RemoveAll();
  virtual bool IsAutoDestroy() const;
  virtual void SetAutoDestroy(bool autoDestroy);
  virtual bool IsDelayedDestroy() const;
  virtual void SetDelayedDestroy(bool delayedDestroy);
  virtual bool IsMouseChildEnabled() const;
  virtual void SetMouseChildEnabled(bool enabled);
  virtual Layout* GetLayout() const;
  virtual void ReSetLayout(Layout* layout);
  virtual RECT GetPaddingPos() const;

  // Bubbled handlers see the events of this box and of every descendant that
  // hands an event upwards.
  void AddBubbledEventHandler(EventType type, const EventCallback& callback);
  // Handlers from BubbledEvent elements of a layout file.
  void AttachXmlBubbledEvent(EventType type, const EventCallback& callback);

  const std::vector<Control*>& GetItems() const { return mItems; }

 private:
  // Deletes or hands over the removed children (no re-arrangement).
  void DisposeChildren(std::vector<Control*> children);
  void AttachChild(Control* control);

  EventMap mXmlBubbledEventMap;
  std::unique_ptr<Layout> mLayout;
  bool mAutoDestroy = true;
  bool mDelayedDestroy = true;
  bool mMouseChildEnabled = true;
  std::vector<Control*> mItems;  // owned while mAutoDestroy
  EventMap mBubbledEventMap;
};

}  // namespace ui
