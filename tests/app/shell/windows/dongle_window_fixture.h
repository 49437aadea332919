// Tests of the dongle-mode main window over the fake dongle: the dongle on
// the transport seam, the engine joined to the shell as start-up joins it,
// and the UI thread up with the dongle link open.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "app/pages/mirror_type_select_box.h"
#include "app/pages/page_lookup.h"
#include "app/shell/dongle_handlers.h"
#include "app/shell/dui_hid_form.h"
#include "app/shell/engine_hooks.h"
#include "app/shell/hid_status.h"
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

  // The dongle's status report: connected to the receiver on loopback.
  void SendStatus(uint32_t shareCtl) {
    HidConnectionState report = {};
    report.wifi = 1;
    report.connection = 1;
    report.shareCtl = shareCtl;
    std::strcpy(report.ip, "127.0.0.1");
    fake::Bytes bytes(sizeof(report));
    std::memcpy(bytes.data(), &report, sizeof(report));
    mDongle.SendPacket(fake::kDongleConnectionState, bytes, ++mSequence);
  }
  bool ConnectAndShowThePage() {
    SendStatus(0);
    return mUi.WaitUntil([] { return g_mirrorTypeSelectBox && g_mirrorTypeSelectBox->IsVisible(); });
  }
  // A receiver message wrapped in a dongle report: type and length in the
  // dongle's little-endian words, then the message as the receiver sent it.
  void SendReceiverMessage(uint32_t type, const fake::Bytes& message) {
    fake::Bytes bytes(8 + message.size());
    const uint32_t length = static_cast<uint32_t>(message.size());
    std::memcpy(bytes.data(), &type, 4);
    std::memcpy(bytes.data() + 4, &length, 4);
    if (!message.empty()) std::memcpy(bytes.data() + 8, message.data(), message.size());
    mDongle.SendPacket(fake::kDongleTvReport, bytes, ++mSequence);
  }

  fake::FakeDongle mDongle;
  UiRun mUi;
  uint16_t mSequence = 0;
};

}  // namespace shell_test
