// The status of the last failed GDI+ call on a render object (0 while none
// has failed), kept beside its native handle.
#pragma once

namespace ui {

class GdiplusStatus {
 public:
  int GetLastStatus() const { return mLastStatus; }

 protected:
  // Passes status through, remembering it when it is not Ok (0).
  int Track(int status) {
    if (status != 0) mLastStatus = status;
    return status;
  }

 private:
  int mLastStatus = 0;
};

}  // namespace ui
