// The address / casting-code entry's sign that a typed text is being looked
// up: its arrow ("ip_connect") gives way to a turning ring
// ("ip_connect_busy") from the press until the attempt ends (connected or
// failed), so that the user never waits on an unchanged page. The ring
// turns for at most kMaxTurnMs should no end ever be reported. UI thread.
#pragma once

#include <cstdint>

#include "ui/controls/button.h"

namespace ui {
class Box;
class CircleProgress;
}  // namespace ui

class EntryLookupIndicator {
 public:
  static constexpr int kTurnStepMs = 100;
  static constexpr int kMaxTurnMs = 30000;

  EntryLookupIndicator() = default;
  ~EntryLookupIndicator();
  EntryLookupIndicator(const EntryLookupIndicator&) = delete;
  EntryLookupIndicator& operator=(const EntryLookupIndicator&) = delete;

  // Finds the arrow and the ring below root (either may stay null).
  void Find(ui::Box* root);
  void Show();
  void Hide();
  bool IsShown() const;

 private:
  ui::Button* mArrow = nullptr;        // owned by the page's tree
  ui::CircleProgress* mRing = nullptr;  // owned by the page's tree
  uint32_t mTurning = 0;  // the Show whose timer may turn the ring
};

// Ends every entry's lookup sign: an attempt ended.
void EndEntryLookups();
