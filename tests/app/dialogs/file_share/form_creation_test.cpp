// Forms made with new end themselves with their window; one whose window
// cannot be made at all (an owner that is no window) ends in its show call
// instead of staying behind.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/dialogs/admin_tip_form.h"
#include "app/dialogs/file_replace_tip.h"
#include "app/dialogs/update_toast.h"

namespace {

const HWND kNoWindow = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x7FFF0));

// Each form records its end in |gone|.
template <typename Form>
class Recorded : public Form {
 public:
  template <typename... Args>
  explicit Recorded(bool* gone, Args&&... args) : Form(std::forward<Args>(args)...), mGone(gone) {}
  ~Recorded() override { *mGone = true; }

 private:
  bool* mGone;
};

TEST(FormCreation, AFormWhoseWindowCannotBeMadeIsGoneAfterItsShowCall) {
  struct Case {
    const char* what;
    std::function<bool(bool* gone)> show;  // the show call's result
  } cases[] = {
      {"administrator tip",
       [](bool* gone) {
         (new Recorded<AdminTipForm>(gone))->ShowModal(kNoWindow);
         return false;
       }},
      {"replace prompt", [](bool* gone) { return (new Recorded<FileReplaceTip>(gone))->ShowModal(kNoWindow); }},
      {"toast",
       [](bool* gone) {
         return (new Recorded<UpdateToast>(gone, L"STRID_FILE_SUCCEED", L"msg_edition_toast.xml", true, true))
             ->ShowToast(kNoWindow);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool gone = false;
    EXPECT_FALSE(c.show(&gone));
    EXPECT_TRUE(gone);
  }
}

}  // namespace
