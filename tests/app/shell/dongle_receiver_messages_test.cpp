// Receiver messages wrapped in dongle reports, answered through the dongle:
// the key exchange, whose switch the session keeps to decide whether
// pictures are encrypted, and the receiver's command to drop its wireless.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/shell/dongle_handlers.h"
#include "app/shell/hid_status.h"
#include "engine/media/hid_dongle_link.h"
#include "engine/media/record_manager.h"
#include "engine/net/hid_client.h"
#include "engine/net/hid_packet_type.h"
#include "engine/net/hid_transport.h"
#include "engine/net/payload_crypto.h"
#include "tests/support/fake_dongle.h"
#include "tests/support/fake_rsa.h"

namespace {

constexpr uint32_t kTypeAesKey = 36868;
constexpr uint32_t kTypeAesNone = 36869;
constexpr uint32_t kTypeRsaPubKey = 36867;

uint32_t Le32At(const fake::Bytes& bytes, size_t offset) {
  uint32_t w = 0;
  if (offset + 4 <= bytes.size()) std::memcpy(&w, bytes.data() + offset, 4);
  return w;
}

// A dongle report carrying one receiver message: type and length in the
// dongle's little-endian words, then the message as the receiver sent it.
fake::Bytes TvReport(uint32_t type, const fake::Bytes& message) {
  fake::Bytes bytes(8 + message.size());
  const uint32_t length = static_cast<uint32_t>(message.size());
  std::memcpy(bytes.data(), &type, 4);
  std::memcpy(bytes.data() + 4, &length, 4);
  if (!message.empty()) std::memcpy(bytes.data() + 8, message.data(), message.size());
  return bytes;
}

// The receiver's public-key message: its switch in network order, then its key.
fake::Bytes PublicKeyMessage(uint32_t switchState, const fake::Bytes& der) {
  fake::Bytes message;
  fake::PutBe32(message, switchState);
  message.insert(message.end(), der.begin(), der.end());
  return message;
}

class DongleReceiverMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetHidTransport(&mDongle);
    AttachHidClient([] { return 0x02010100u; });
    ResetDongleHandlersForTesting();
    ASSERT_TRUE(hidClient.Open());
    recordManager.mConnectMode = 1;
    mKey = fake::FakeRsaKey::Shared();
    ASSERT_TRUE(mKey->Valid());
  }
  void TearDown() override {
    recordManager.mConnectMode = 0;
    recordManager.tvClient.SetSwitchState(0);
    hidClient.Close();
    SetHidTransport(nullptr);
    ResetDongleHandlersForTesting();
  }

  // Hands one receiver message to the dongle's receiver-message handler and
  // returns the packets of |answerType| that went out through the dongle.
  std::vector<fake::DonglePacket> Deliver(const fake::Bytes& message, uint32_t type = kTypeRsaPubKey,
                                          uint8_t answerType = fake::kDongleTvCommand) {
    mDongle.ClearReports();
    const fake::Bytes report = TvReport(type, message);
    HIDDefaultMessage(nullptr, &hidClient, HID_TV_REPORT, report.data(),
                      static_cast<uint32_t>(report.size()));
    mDongle.WaitForPackets(answerType, 1, 2000);
    return mDongle.PacketsOfType(answerType);
  }

  fake::FakeDongle mDongle;
  std::shared_ptr<fake::FakeRsaKey> mKey;
};

TEST_F(DongleReceiverMessagesTest, TheAnswerAndTheKeptSwitchAgree) {
  const fake::Bytes der = mKey->PublicDer();
  const fake::Bytes cut(der.begin(), der.begin() + 200);
  const struct {
    const char* name;
    uint32_t switchState;
    fake::Bytes key;
    uint32_t answer;
    uint32_t kept;
  } kCases[] = {
      {"switch on", 1, der, kTypeAesKey, 1},
      {"switch off", 0, der, kTypeAesNone, 0},
      {"switch on, key cut short", 1, cut, kTypeAesNone, 0},
      {"switch on again", 7, der, kTypeAesKey, 7},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    recordManager.tvClient.SetSwitchState(c.switchState == 0 ? 5 : 0);  // the opposite of the outcome
    const auto commands = Deliver(PublicKeyMessage(c.switchState, c.key));
    ASSERT_EQ(1u, commands.size());
    const fake::Bytes& payload = commands[0].payload;
    EXPECT_EQ(c.answer, Le32At(payload, 0));
    EXPECT_EQ(c.kept, recordManager.tvClient.SwitchState());
    if (c.answer == kTypeAesKey) {
      ASSERT_EQ(256u, Le32At(payload, 4));
      ASSERT_EQ(8u + 256u, payload.size());
      fake::Bytes plain;
      ASSERT_TRUE(mKey->Decrypt(fake::Bytes(payload.begin() + 8, payload.end()), &plain));
      EXPECT_EQ(fake::Bytes(kPayloadKey, kPayloadKey + kPayloadKeyLen), plain);
    } else {
      EXPECT_EQ(0u, Le32At(payload, 4));
    }
  }
}

TEST_F(DongleReceiverMessagesTest, NoEncryptionOverDisplayPortAndNoneAfterTheLinkDrops) {
  const fake::Bytes der = mKey->PublicDer();
  ASSERT_EQ(1u, Deliver(PublicKeyMessage(1, der)).size());
  ASSERT_EQ(1u, recordManager.tvClient.SwitchState());

  // The dongle reports the receiver gone: the next link starts unencrypted.
  HidConnectionState report = {};
  HIDReportConnectionState(nullptr, &hidClient, HID_CONNECTION_STATE,
                           reinterpret_cast<const uint8_t*>(&report), sizeof(report));
  EXPECT_EQ(0u, recordManager.tvClient.SwitchState());

  // Over DisplayPort a key is never answered.
  g_hidStatus.dp = 1;
  EXPECT_TRUE(Deliver(PublicKeyMessage(1, der)).empty());
  EXPECT_EQ(0u, recordManager.tvClient.SwitchState());
  g_hidStatus.dp = 0;
}

TEST_F(DongleReceiverMessagesTest, TheReceiversWirelessDownIsExactlyItsCommand) {
  constexpr uint32_t kTypeDisconnectDevice = 36884;
  constexpr uint8_t kDongleDeviceCommand = 205;
  const auto commands = Deliver({}, kTypeDisconnectDevice, kDongleDeviceCommand);
  ASSERT_EQ(1u, commands.size());
  EXPECT_EQ(std::string("ifconfig wlan0 down"),
            std::string(commands[0].payload.begin(), commands[0].payload.end()));
}

}  // namespace
