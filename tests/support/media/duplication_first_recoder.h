// A capture that takes the duplication road whenever duplication has not
// failed, whatever the system's version, and counts the GDI passes it made
// instead.
#ifndef TESTS_SUPPORT_MEDIA_DUPLICATION_FIRST_RECODER_H_
#define TESTS_SUPPORT_MEDIA_DUPLICATION_FIRST_RECODER_H_

#include <atomic>

#include "engine/media/screen_recoder.h"

class DuplicationFirstRecoder : public ScreenRecoder {
 public:
  std::atomic<int> gdiPasses{0};

 protected:
  bool UseDesktopDuplication() override {
    if (mDxgiFailed.load()) ++gdiPasses;
    return !mDxgiFailed.load();
  }
};

#endif  // TESTS_SUPPORT_MEDIA_DUPLICATION_FIRST_RECODER_H_
