// Tests of the dongle-mode main window over the fake dongle: the dongle on
// the transport seam, the engine joined to the shell as start-up joins it,
// and the UI thread up with the dongle link open.
#pragma once

#include <gtest/gtest.h>

#include "app/shell/dongle_handlers.h"
#include "app/shell/dui_hid_form.h"
#include "app/shell/engine_hooks.h"
#include "engine/net/hid_client.h"
#include "engine/net/hid_transport.h"
#include "tests/app/shell/windows/shell_window_harness.h"
#include "tests/support/fake_dongle.h"

namespace shell_test {

class DongleWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetHidTransport(&mDongle);
    ConnectEngineHooks();
    ASSERT_TRUE(mUi.Start(true));
    ASSERT_TRUE(WaitFor([] { return hidClient.IsOpen(); }, 30000));
  }
  void TearDown() override {
    mUi.Close();
    hidClient.Close();
    SetHidTransport(nullptr);
  }

  fake::FakeDongle mDongle;
  UiRun mUi;
};

}  // namespace shell_test
