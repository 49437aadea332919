// The address / casting-code entry: the character filter, reading a text as
// an address or a code, connecting to the fake receiver on loopback, and
// the entry's controls on the not-connected page.
#include "app/pages/code_or_ip_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/pages/not_connected_box.h"
#include "engine/media/record_manager.h"
#include "engine/net/lan_discovery.h"
#include "engine/net/receiver_registry.h"
#include "engine/net/screen_code_map.h"
#include "tests/app/pages/receivers/receivers_test_support.h"
#include "tests/support/fake_discovery.h"
#include "tests/support/fake_receiver.h"
#include "tests/support/held_listener.h"

namespace {

using receivers_test::HostForm;
using receivers_test::kLongWaitMs;
using receivers_test::Loopback;
using receivers_test::MakeReceiver;
using receivers_test::RunOnUi;
using receivers_test::WaitFor;

using receivers_test::Client;

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The local networks the code decoder tries: exactly loopback's.
void UseLoopbackNetworkOnly() {
  ClearLocalAddressTables();
  DiscoveryConfig config;
  config.listAddresses = [](std::vector<LocalAddress>* out) {
    out->push_back({"127.0.0.1", "255.0.0.0"});
    return true;
  };
  RefreshLocalAddressTables(config);
}

TEST(FilterCodeOrIpText, RemovesOneUnwantedCharacterPerCall) {
  struct Case {
    const wchar_t* in;
    bool removed;
    const wchar_t* out;
  };
  const Case cases[] = {
      {L"192.168.1.20 ", true, L"192.168.1.20"},
      {L"a b c", true, L"ab c"},
      {L"ab c", true, L"abc"},
      {L"abc", false, L"abc"},
      {L"", false, L""},
      {L"AZaz09.", false, L"AZaz09."},
      {L"1-2:3", true, L"12:3"},
      {L"\u4e2d1", true, L"1"},
      {L"\u00e91", true, L"1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "input #" << (&c - cases));
    std::wstring text = c.in;
    EXPECT_EQ(FilterCodeOrIpText(&text), c.removed);
    EXPECT_EQ(text, c.out);
  }
  EXPECT_FALSE(FilterCodeOrIpText(nullptr));
}

class EntryConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    receivers_test::ResetSession();
    ASSERT_TRUE(mReceiver.Start());
    SetReceiverControlPort(mReceiver.Port());
  }
  void TearDown() override { receivers_test::ResetSession(); }

  fake::FakeReceiver mReceiver;
};

TEST_F(EntryConnectTest, TextsThatAreNeitherCodeNorAddressAreFormatErrors) {
  const wchar_t* texts[] = {L"",        L"300.1.1.1", L"1.2.3",   L"1.2.3.4.5",
                            L"abc",     L"12345",     L"1234567", L"0123456789012345",
                            L"1.1.1.1."};
  for (const wchar_t* text : texts) {
    SCOPED_TRACE(testing::Message() << "text \"" << text << "\"");
    const EntryConnectOutcome outcome = ConnectByCodeOrAddress(text, true);
    EXPECT_EQ(outcome.result, EntryConnectResult::kFormatError);
    EXPECT_FALSE(outcome.hideTip);
  }
  EXPECT_FALSE(Client().IsVaid());
  EXPECT_FALSE(mReceiver.WaitForClient(200));
}

TEST_F(EntryConnectTest, ATypedAddressConnectsToTheReceiversControlPort) {
  Client().SetConnectKind(1);
  const EntryConnectOutcome outcome = ConnectByCodeOrAddress(L"127.0.0.1", true);
  EXPECT_EQ(outcome.result, EntryConnectResult::kConnecting);
  EXPECT_FALSE(outcome.hideTip);  // not a discovered receiver
  EXPECT_EQ(Client().ConnectKind(), 0);
  EXPECT_TRUE(mReceiver.WaitForClient(kLongWaitMs));
  EXPECT_EQ(Client().TargetAddr().sin_port, htons(mReceiver.Port()));
  EXPECT_EQ(Client().TargetAddr().sin_addr.s_addr, htonl(INADDR_LOOPBACK));
}

TEST_F(EntryConnectTest, TypingOnTheNotConnectedPageLeavesTheConnectSource) {
  Client().SetConnectKind(2);
  EXPECT_EQ(ConnectByCodeOrAddress(L"127.0.0.1", false).result, EntryConnectResult::kConnecting);
  EXPECT_EQ(Client().ConnectKind(), 2);
  EXPECT_TRUE(mReceiver.WaitForClient(kLongWaitMs));
}

TEST_F(EntryConnectTest, AnAddressDiscoveryKnowsHidesTheTip) {
  const ReceiverInfo info = MakeReceiver(L"127.0.0.1", L"Fake", mReceiver.Address());
  ReceiverRegistry::Instance().Update(&info);
  const EntryConnectOutcome outcome = ConnectByCodeOrAddress(L"127.0.0.1", true);
  EXPECT_EQ(outcome.result, EntryConnectResult::kConnecting);
  EXPECT_TRUE(outcome.hideTip);
  EXPECT_TRUE(mReceiver.WaitForClient(kLongWaitMs));
}

TEST_F(EntryConnectTest, TheAddressOfTheConnectedReceiverLeavesTheConnectionAlone) {
  fake::HandshakeOptions handshake;
  handshake.sendRsaKey = false;
  mReceiver.SetAutoHandshake(handshake);
  ASSERT_EQ(ConnectByCodeOrAddress(L"127.0.0.1", true).result, EntryConnectResult::kConnecting);
  ASSERT_TRUE(WaitFor([] { return Client().Ready(); })) << "no handshake";
  const uint32_t generation = Client().Generation();

  EXPECT_EQ(ConnectByCodeOrAddress(L"127.0.0.1", true).result, EntryConnectResult::kConnecting);
  EXPECT_EQ(Client().Generation(), generation);
  EXPECT_TRUE(Client().IsVaid());
  EXPECT_EQ(mReceiver.ConnectionCount(), 1);
}

TEST_F(EntryConnectTest, ACodeADiscoveredReceiverAnnouncesConnectsToItsControlPort) {
  // The receiver answered discovery from another socket than its control
  // port's: the registry keeps that reply's port, the connect goes to the
  // control port.
  sockaddr_in repliedFrom = mReceiver.Address();
  repliedFrom.sin_port = htons(mReceiver.UdpPort());
  const ReceiverInfo info = MakeReceiver(L"127.0.0.1", L"Fake", repliedFrom, L"AB12CD");
  ReceiverRegistry::Instance().Update(&info);

  const EntryConnectOutcome outcome = ConnectByCodeOrAddress(L"AB12CD", true);
  EXPECT_EQ(outcome.result, EntryConnectResult::kConnecting);
  EXPECT_TRUE(outcome.hideTip);
  EXPECT_EQ(Client().ConnectKind(), 1);
  EXPECT_EQ(Client().TargetAddr().sin_port, htons(mReceiver.Port()));
  EXPECT_TRUE(mReceiver.WaitForClient(kLongWaitMs)) << "the connect went to the reply's port";
  ReceiverInfo kept;
  ASSERT_TRUE(ReceiverRegistry::Instance().FindByAddress(repliedFrom, &kept));
  EXPECT_EQ(kept.address.sin_port, repliedFrom.sin_port);

  // The typed code is what casting later checks against the receiver's.
  g_currentScreenCode = L"AB12CD";
  g_screenCodeCheck = 1;
  EXPECT_TRUE(ScreenCodeMap::Instance().IsCodeValid(mReceiver.Address().sin_addr.s_addr));
}

TEST_F(EntryConnectTest, AnUnannouncedCodeIsDecodedOnEachLocalNetwork) {
  UseLoopbackNetworkOnly();
  const std::wstring code = Wide(fake::EncodeScreenCode(0x7F000001u, 5));  // 127.0.0.1
  const EntryConnectOutcome outcome = ConnectByCodeOrAddress(code, true);
  EXPECT_EQ(outcome.result, EntryConnectResult::kConnecting);
  EXPECT_FALSE(outcome.hideTip);
  EXPECT_TRUE(mReceiver.WaitForClient(kLongWaitMs));
  EXPECT_EQ(Client().TargetAddr().sin_port, htons(mReceiver.Port()));

  g_currentScreenCode = code.c_str();
  g_screenCodeCheck = 1;
  EXPECT_TRUE(ScreenCodeMap::Instance().IsCodeValid(htonl(INADDR_LOOPBACK)));
  g_currentScreenCode = nullptr;
}

TEST_F(EntryConnectTest, ACodeNeverWaitsOnTheCallersThreadForAConnectStillHeld) {
  fake::HeldListener held;
  ASSERT_TRUE(held.held) << "no connect could be held";
  UseLoopbackNetworkOnly();
  Client().StartConnect(held.address);
  // The connect is in its handshake, held.
  ASSERT_TRUE(held.WaitForHeldConnect(10000)) << "the connect never reached its listener";
  const std::wstring code = Wide(fake::EncodeScreenCode(0x7F000001u, 5));  // 127.0.0.1
  EXPECT_EQ(ConnectByCodeOrAddress(code, true).result, EntryConnectResult::kConnecting);
  // Back while the earlier connect is still held, and that connect gives
  // up for the code's: let through now, nothing reaches its listener.
  held.Release();
  EXPECT_EQ(held.Accept(3000), INVALID_SOCKET) << "the held connect went ahead of the code's";
  // The decoded candidate is tried.
  EXPECT_TRUE(mReceiver.WaitForClient(kLongWaitMs));
}

// An earlier casting code's candidates are still being tried, one after
// the other without a pause, each connecting, when the user types an
// address: whichever candidate happens to connect just then, the typed
// address is connected and the candidates stop. Many rounds, as the
// candidate's connection lands at a different moment of the typing in each.
TEST_F(EntryConnectTest, ATypedAddressWinsOverAnEarlierCodesCandidates) {
  fake::FakeReceiver candidate;  // never answers the handshake: never ready
  ASSERT_TRUE(candidate.Start());
  const std::vector<sockaddr_in> candidates(400, candidate.Address());
  constexpr int kRounds = 60;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const int typedBefore = mReceiver.ConnectionCount();
    const int candidateBefore = candidate.ConnectionCount();
    Client().StartConnectFirstOf(candidates, 0);
    ASSERT_TRUE(WaitFor([&] { return candidate.ConnectionCount() > candidateBefore + round % 3; }))
        << "the candidates were not tried";
    ASSERT_EQ(ConnectByCodeOrAddress(L"127.0.0.1", true).result, EntryConnectResult::kConnecting);
    ASSERT_TRUE(WaitFor([&] { return mReceiver.ConnectionCount() > typedBefore; }, 5000))
        << "the typed address was never tried";
    ASSERT_TRUE(WaitFor([&] {
      return Client().IsVaid() && Client().PeerAddr().sin_port == mReceiver.Address().sin_port;
    }, 5000)) << "a candidate took the typed address's place";
  }
}

TEST_F(EntryConnectTest, ALowerCaseCodeIsNotMatchedAgainstAnnouncedCodes) {
  UseLoopbackNetworkOnly();
  const std::string upper = fake::EncodeScreenCode(0x7F000001u, 10);
  const ReceiverInfo info = MakeReceiver(L"127.0.0.1", L"Fake", mReceiver.Address(), Wide(upper));
  ReceiverRegistry::Instance().Update(&info);
  std::wstring lower = Wide(upper);
  for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
  ASSERT_NE(lower, Wide(upper));

  // Not found among the announced codes; the decoder takes upper case only.
  const EntryConnectOutcome outcome = ConnectByCodeOrAddress(lower, true);
  EXPECT_EQ(outcome.result, EntryConnectResult::kNoCandidate);
  EXPECT_FALSE(outcome.hideTip);
  EXPECT_FALSE(mReceiver.WaitForClient(300));
}

TEST_F(EntryConnectTest, AnUnknownCodeWithoutLocalNetworksEndsQuietly) {
  ClearLocalAddressTables();
  const EntryConnectOutcome outcome = ConnectByCodeOrAddress(L"ZZZZZZ", true);
  EXPECT_EQ(outcome.result, EntryConnectResult::kNoCandidate);
  EXPECT_FALSE(Client().IsVaid());
  EXPECT_FALSE(mReceiver.WaitForClient(200));
}

class NotConnectedBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    receivers_test::ResetSession();
    ASSERT_TRUE(mReceiver.Start());
    SetReceiverControlPort(mReceiver.Port());
    RunOnUi([this] {
      mBox = CreateNotConnectedBox();
      mHost = HostForm::Open(mBox);
    });
    ASSERT_NE(mHost, nullptr);
  }
  void TearDown() override {
    RunOnUi([this] {
      if (mHost) mHost->Destroy();
    });
    receivers_test::ResetSession();
  }

  fake::FakeReceiver mReceiver;
  NotConnectedBox* mBox = nullptr;
  HostForm* mHost = nullptr;
};

TEST_F(NotConnectedBoxTest, FindsTheEntryOnce) {
  RunOnUi([this] {
    EXPECT_EQ(g_notConnectedBox, mBox);
    CodeOrIpEntry& entry = mBox->GetEntry();
    ASSERT_NE(entry.GetEdit(), nullptr);
    ASSERT_NE(entry.GetConnectButton(), nullptr);
    ASSERT_NE(entry.GetErrorTipBox(), nullptr);
    ASSERT_NE(entry.GetErrorTipLabel(), nullptr);
    EXPECT_FALSE(entry.IsErrorTipVisible());
    ui::Control* edit = entry.GetEdit();
    mBox->DoInit();
    EXPECT_EQ(entry.GetEdit(), edit);
  });
}

TEST_F(NotConnectedBoxTest, PastedBlanksGoOneChangeEventAtATime) {
  RunOnUi([this] {
    CodeOrIpEntry& entry = mBox->GetEntry();
    entry.SetText(L"a b c");
    entry.OnTextChange(nullptr);
    entry.OnTextChange(nullptr);
    EXPECT_EQ(entry.GetText(), L"abc");
    entry.OnTextChange(nullptr);
    EXPECT_EQ(entry.GetText(), L"abc");
  });
}

TEST_F(NotConnectedBoxTest, ConnectWithABadTextShowsTheFormatError) {
  RunOnUi([this] {
    CodeOrIpEntry& entry = mBox->GetEntry();
    for (const wchar_t* text : {L"abc", L"", L"300.1.1.1"}) {
      entry.HideErrorTip();
      entry.SetText(text);
      entry.GetConnectButton()->SendEvent(ui::kEventClick);
      EXPECT_TRUE(entry.IsErrorTipVisible());
      EXPECT_EQ(entry.GetErrorTipTextId(), L"STRID_IP_OR_CODE_ERROR_TIP3");
      EXPECT_EQ(entry.GetErrorTipLabel()->GetText(), L"Incorrect IP format, please re-enter");
    }
  });
  EXPECT_FALSE(Client().IsVaid());
}

TEST_F(NotConnectedBoxTest, EnterWithAnAddressConnectsAndLeavesAHiddenTipHidden) {
  Client().SetConnectKind(2);
  RunOnUi([this] {
    CodeOrIpEntry& entry = mBox->GetEntry();
    entry.SetText(L"127.0.0.1");
    entry.GetEdit()->SendEvent(ui::kEventReturn);
    EXPECT_FALSE(entry.IsErrorTipVisible());
  });
  EXPECT_TRUE(mReceiver.WaitForClient(kLongWaitMs));
  EXPECT_EQ(Client().ConnectKind(), 2);
}

}  // namespace
