#include "app/pages/entry_lookup_indicator.h"

#include <algorithm>
#include <vector>

#include "app/pages/page_lookup.h"
#include "ui/controls/button.h"
#include "ui/controls/circle_progress.h"
#include "ui/core/box.h"
#include "ui/core/timer_service.h"

namespace {

constexpr int kRingSteps = 10;  // the ring's range: a full turn

// The indicators of the live pages, for EndEntryLookups.
std::vector<EntryLookupIndicator*>& Indicators() {
  static std::vector<EntryLookupIndicator*> indicators;
  return indicators;
}

uint32_t g_lastShow = 0;

}  // namespace

EntryLookupIndicator::~EntryLookupIndicator() {
  auto& all = Indicators();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void EntryLookupIndicator::Find(ui::Box* root) {
  mArrow = FindSubControlAs<ui::Button>(root, L"ip_connect");
  mRing = FindSubControlAs<ui::CircleProgress>(root, L"ip_connect_busy");
  if (mRing) {
    mRing->SetMaxValue(kRingSteps);
    auto& all = Indicators();
    if (std::find(all.begin(), all.end(), this) == all.end()) all.push_back(this);
  }
}

void EntryLookupIndicator::Show() {
  if (!mArrow || !mRing) return;
  mArrow->SetVisible(false);
  mRing->SetVisible(true);
  mRing->SetValue(1);
  const uint32_t turning = mTurning = ++g_lastShow;
  int left = kMaxTurnMs / kTurnStepMs;
  ui::CircleProgress* ring = mRing;
  // Bound to the ring's flag: the timer goes with the page.
  ui::TimerService::Instance()->AddTimer(
      ring->ObtainWeakFlag(),
      [this, ring, turning, left]() mutable {
        if (mTurning != turning) return;  // hidden, or shown again since
        if (--left <= 0) {
          Hide();
          return;
        }
        ring->SetValue(static_cast<int>(ring->GetValue()) % kRingSteps + 1);
        ring->Invalidate();
      },
      kTurnStepMs, kMaxTurnMs / kTurnStepMs);
}

void EntryLookupIndicator::Hide() {
  mTurning = 0;
  if (mRing) mRing->SetVisible(false);
  if (mArrow) mArrow->SetVisible(true);
}

bool EntryLookupIndicator::IsShown() const { return mRing && mRing->IsVisible(); }

void EndEntryLookups() {
  for (EntryLookupIndicator* indicator : Indicators()) indicator->Hide();
}
