// The camera and microphone feeders in the casting session: the receiver
// opens the room devices over the control connection to the fake receiver,
// the feeders ask for and stop the streams as applications use the recording
// driver devices, the fake's H.264 camera stream and its AAC microphone
// stream (the sender's AAC layer) reach the drivers as pictures and PCM blocks.
#include <winsock2.h>  // before windows.h, which the headers below include

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/app_config.h"
#include "engine/devices/virtual_micro.h"
#include "engine/media/irp_avs_camera.h"
#include "engine/media/record_manager.h"
#include "engine/net/receiver_state.h"
#include "tests/engine/media/room_devices/room_device_fixture.h"
#include "tests/support/fake_reverse_stream.h"

namespace {

using test::CameraWrite;
using test::WaitFor;

constexpr uint16_t kClientInfo = 16;
constexpr uint16_t kAskClientInfo = 8207;
constexpr uint16_t kAskCamera = 28688;
constexpr uint16_t kCameraData = 28694;
constexpr uint16_t kCloseCamera = 28695;
constexpr uint16_t kOpenMic = 28707;
constexpr uint16_t kMicData = 28710;
constexpr uint16_t kCloseMic = 28711;

// Both driver devices present, the camera at 1280 x 720.
void AddDrivers(RecordingDeviceIo* io, bool cameraInUse, bool micInUse) {
  io->AddPathDevice(L"\\\\.\\ZADECameraIrp");
  io->AddPathDevice(L"\\\\.\\ZADEAudioIrp");
  io->SetReply(IRPAVSCamera::kFirstSizeCode, TRUE, test::SizeRecord(1280, 720));
  io->SetReply(IRPAVSCamera::kCurrentSizeCode, TRUE, test::SizeRecord(1280, 720));
  io->SetReply(IRPAVSCamera::kInUseCode, TRUE, {static_cast<uint8_t>(cameraInUse)});
  io->SetReply(VirtualMicro::kInUseCode, TRUE, {static_cast<uint8_t>(micInUse)});
}

size_t BlackWrites(const RecordingDeviceIo& io) {
  size_t n = 0;
  for (const auto& call : io.CallsOf(IRPAVSCamera::kWriteCode)) n += CameraWrite(call.in).IsBlack();
  return n;
}

// The pattern picture a camera write shows in its middle: 4:3 framed in
// 16:9 and scaled to 1280 x 720 puts the picture at columns 160 to 1119.
int PatternIn(const CameraWrite& w) {
  if (!w.valid || w.width != 1280 || w.height != 720) return -2;
  constexpr int kLeft = 160, kWidth = 960, kHeight = 720;
  std::vector<uint8_t> crop(kWidth * kHeight + 2 * (kWidth / 2) * (kHeight / 2));
  for (int y = 0; y < kHeight; ++y) {
    std::memcpy(&crop[y * kWidth], &w.picture[y * 1280 + kLeft], kWidth);
  }
  uint8_t* u = &crop[kWidth * kHeight];
  uint8_t* v = u + (kWidth / 2) * (kHeight / 2);
  for (int y = 0; y < kHeight / 2; ++y) {
    for (int x = 0; x < kWidth / 2; ++x) {
      u[y * (kWidth / 2) + x] = w.U(kLeft / 2 + x, y);
      v[y * (kWidth / 2) + x] = w.V(kLeft / 2 + x, y);
    }
  }
  return fake::ReadPatternNumberI420(crop.data(), kWidth, kHeight);
}

void SendCameraPictures(fake::FakeReceiver* fake, fake::ReverseStreamEncoder* encoder, int first,
                        int last) {
  for (int i = first; i <= last; ++i) {
    for (const fake::Bytes& unit : encoder->EncodePattern(i)) {
      for (const fake::Bytes& piece : fake::ReceiverPieces(unit)) fake->Send(kCameraData, piece);
    }
  }
}

class RoomFeeders : public ::testing::Test {
 protected:
  // Connects to the fake receiver, which then opens the room devices; the
  // drivers answer as given. False when that did not happen.
  bool Open(bool drivers, bool cameraInUse, bool micInUse, bool presenter = false) {
    if (drivers) AddDrivers(&io, cameraInUse, micInUse);
    session = std::make_unique<test::RoomSession>(&io);
    if (!session->Connected()) return false;
    // The presenter gets the camera stream without black pictures.
    if (presenter) g_presenterState = 1;
    return session->OpenRoomDevices();
  }
  // Only the feeders, without a connection, with the microphone's decoder
  // made as before the first unit.
  bool StartWithoutConnection(bool cameraInUse, bool micInUse) {
    AddDrivers(&io, cameraInUse, micInUse);
    session = std::make_unique<test::RoomSession>(&io, false);
    AppConfig.zadeMicOn = 1;
    recordManager.StartRoomDeviceFeeders();
    return WaitFor([&] {
      recordManager.InitVirtualMicro();
      return recordManager.HasMicroDecoder();
    });
  }

  RecordingDeviceIo io;
  test::RecordingDongle dongle;  // outlives the session, which ends the feeders
  std::unique_ptr<test::RoomSession> session;
};

}  // namespace

TEST_F(RoomFeeders, CameraStreamReachesTheDriverFramedAndScaled) {
  ASSERT_TRUE(Open(true, true, false, true));
  fake::FakeReceiver& fake = session->Fake();
  ASSERT_TRUE(fake.WaitForMessage(kAskCamera, test::kWaitMs));

  fake::ReverseStreamEncoder encoder({640, 480, false, 30, 30});
  ASSERT_TRUE(encoder.ok());
  SendCameraPictures(&fake, &encoder, 0, 5);
  // The last picture sent is the one the camera shows in the end.
  ASSERT_TRUE(WaitFor([&] {
    const auto writes = io.CallsOf(IRPAVSCamera::kWriteCode);
    return !writes.empty() && PatternIn(CameraWrite(writes.back().in)) == 5;
  }));
  const auto writes = io.CallsOf(IRPAVSCamera::kWriteCode);
  const CameraWrite last(writes.back().in);
  EXPECT_EQ(last.bytes, 1280u * 720u * 3u / 2u);
  for (int y : {0, 360, 719}) {
    EXPECT_LE(last.Y(20, y), 20) << "left bar";
    EXPECT_LE(last.Y(1260, y), 20) << "right bar";
    EXPECT_NEAR(last.U(10, y / 2), 128, 3);
  }
  EXPECT_TRUE(recordManager.HasCameraDecoder());
  EXPECT_EQ(fake.CountOf(kAskCamera), 1u);
  EXPECT_EQ(BlackWrites(io), 0u);
}

TEST_F(RoomFeeders, CameraAskedOnceWhileUsedAndClosedWhenLeft) {
  ASSERT_TRUE(Open(true, true, false));
  fake::FakeReceiver& fake = session->Fake();
  ASSERT_TRUE(fake.WaitForMessage(kAskCamera, test::kWaitMs));
  // Not the presenter: black pictures every cycle, still one request.
  const size_t blackBefore = BlackWrites(io);
  ASSERT_TRUE(WaitFor([&] { return BlackWrites(io) >= blackBefore + 3; }));
  EXPECT_EQ(fake.CountOf(kAskCamera), 1u);
  EXPECT_FALSE(g_cameraStreamClosed.load());

  io.SetReply(IRPAVSCamera::kInUseCode, TRUE, {0});
  ASSERT_TRUE(fake.WaitForMessage(kCloseCamera, test::kWaitMs));
  ASSERT_TRUE(WaitFor([] { return g_cameraStreamClosed.load(); }));
  // Camera data that still comes is dropped: no decoder is made for it.
  fake::ReverseStreamEncoder encoder({640, 480, false, 30, 30});
  SendCameraPictures(&fake, &encoder, 0, 1);
  // A request for the client information comes after the data, so its
  // answer shows that the data was handled.
  const size_t infos = fake.CountOf(kClientInfo);
  ASSERT_TRUE(fake.Send(kAskClientInfo, {}));
  ASSERT_TRUE(WaitFor([&] { return fake.CountOf(kClientInfo) > infos; }));
  EXPECT_FALSE(recordManager.HasCameraDecoder());

  // Used again: asked again.
  io.SetReply(IRPAVSCamera::kInUseCode, TRUE, {1});
  ASSERT_TRUE(fake.WaitForMessage(kAskCamera, test::kWaitMs, 2));
  EXPECT_FALSE(g_cameraStreamClosed.load());
}

TEST_F(RoomFeeders, UnusedCameraGetsOneBlackPictureACycleAndNoRequest) {
  ASSERT_TRUE(Open(true, false, false));
  ASSERT_TRUE(WaitFor([&] { return BlackWrites(io) >= 4; }));
  EXPECT_EQ(session->Fake().CountOf(kAskCamera), 0u);
  for (const auto& call : io.CallsOf(IRPAVSCamera::kWriteCode)) {
    EXPECT_TRUE(CameraWrite(call.in).IsBlack());
  }
  // The feeder's end tells the receiver to close the camera whatever it did.
  recordManager.ReleaseRoomDevices();
  EXPECT_TRUE(session->Fake().WaitForMessage(kCloseCamera, test::kWaitMs));
  EXPECT_FALSE(recordManager.mCameraRun.load());
}

TEST_F(RoomFeeders, ADeviceThatNeverOpensEndsItsFeederAfterItsTries) {
  ASSERT_TRUE(Open(false, false, false));
  // The run flags are down before the feeders start too: wait for the tries.
  ASSERT_TRUE(WaitFor([&] {
    return io.OpenAttempts(L"\\\\.\\ZADECameraIrp") >= 3 &&
           io.OpenAttempts(L"\\\\.\\ZADEAudioIrp") >= 3 && !recordManager.mCameraRun.load() &&
           !recordManager.mMicroRun.load();
  }));
  EXPECT_EQ(io.OpenAttempts(L"\\\\.\\ZADECameraIrp"), 3);
  EXPECT_EQ(io.OpenAttempts(L"\\\\.\\ZADEAudioIrp"), 3);
  EXPECT_TRUE(session->Fake().WaitForMessage(kCloseCamera, test::kWaitMs));
  EXPECT_TRUE(session->Fake().WaitForMessage(kCloseMic, test::kWaitMs));
  EXPECT_EQ(session->Fake().CountOf(kAskCamera), 0u);
  EXPECT_FALSE(recordManager.CameraInUse());
  EXPECT_EQ(recordManager.PushCameraBlackFrame(), 2);
}

TEST_F(RoomFeeders, MicrophoneStreamBecomesPcmBlocksOfTheTone) {
  ASSERT_TRUE(Open(true, false, true));
  fake::FakeReceiver& fake = session->Fake();
  ASSERT_TRUE(fake.WaitForMessage(kOpenMic, test::kWaitMs));

  const auto units = test::EncodeToneAdts(48000, 2, 1000.0, 1500.0, 40);
  ASSERT_EQ(units.size(), 40u);
  for (const auto& unit : units) ASSERT_TRUE(fake.Send(kMicData, unit));
  ASSERT_TRUE(WaitFor([&] { return io.CountOf(VirtualMicro::kWriteCode) >= units.size(); }));
  const auto writes = io.CallsOf(VirtualMicro::kWriteCode);
  EXPECT_EQ(writes.size(), units.size()) << "one block per unit";
  for (const auto& w : writes) ASSERT_EQ(w.in.size(), 4096u);
  // 48 kHz samples of the tone: the encoder's first frames are its delay.
  const std::vector<int16_t> pcm = test::MicPcm(io, 4);
  EXPECT_NEAR(test::ToneHz(pcm, 0, 48000), 1000.0, 15.0);
  EXPECT_NEAR(test::ToneHz(pcm, 1, 48000), 1500.0, 20.0);
  EXPECT_GT(test::Peak(pcm, 0), 6000);

  // No application records any more: the receiver is told once.
  io.SetReply(VirtualMicro::kInUseCode, TRUE, {0});
  ASSERT_TRUE(fake.WaitForMessage(kCloseMic, test::kWaitMs));
  EXPECT_EQ(fake.CountOf(kOpenMic), 1u);
}

struct DecodeCase {
  const char* name;
  int channels;
  int32_t connectMode;
};

class MicroDecoding : public RoomFeeders, public ::testing::WithParamInterface<DecodeCase> {};

// Without a connection: the microphone feeder made, the units pushed as the
// receiver session or the dongle window hands them over.
TEST_P(MicroDecoding, UnitsDecodeToStereoBlocks) {
  const DecodeCase& c = GetParam();
  ASSERT_TRUE(StartWithoutConnection(false, false));
  recordManager.mConnectMode = c.connectMode;

  const auto units = test::EncodeToneAdts(48000, c.channels, 1000.0, 1000.0, 24);
  ASSERT_EQ(units.size(), 24u);
  for (const auto& unit : units) {
    std::vector<uint8_t> bytes = unit;
    // Over the dongle the length also counts the two words that wrapped the
    // message: the decoder takes 8 bytes less (an ADTS header behind the
    // unit would show if it took them).
    if (c.connectMode != 0) bytes.insert(bytes.end(), {0xFF, 0xF1, 0x50, 0x80, 9, 9, 9, 9});
    recordManager.PushVirtualMicroData(bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  const auto writes = io.CallsOf(VirtualMicro::kWriteCode);
  ASSERT_EQ(writes.size(), units.size());
  const std::vector<int16_t> pcm = test::MicPcm(io, 4);
  EXPECT_NEAR(test::ToneHz(pcm, 0, 48000), 1000.0, 15.0);
  EXPECT_NEAR(test::ToneHz(pcm, 1, 48000), 1000.0, 15.0);
  if (c.channels == 1) {
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) ASSERT_EQ(pcm[i], pcm[i + 1]) << "sample " << i;
  }
  EXPECT_GT(test::Peak(pcm, 1), 6000);
}

INSTANTIATE_TEST_SUITE_P(Streams, MicroDecoding,
                         ::testing::Values(DecodeCase{"Stereo", 2, 0}, DecodeCase{"Mono", 1, 0},
                                           DecodeCase{"StereoOverDongle", 2, 1}),
                         [](const ::testing::TestParamInfo<DecodeCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(RoomFeeders, UnitsThatDoNotDecodeWriteNothing) {
  ASSERT_TRUE(StartWithoutConnection(false, false));
  const std::vector<uint8_t> garbage(300, 0x5A);
  recordManager.PushVirtualMicroData(garbage.data(), static_cast<int32_t>(garbage.size()));
  recordManager.PushVirtualMicroData(nullptr, 100);
  // Over the dongle a length of no more than the two wrapper words carries
  // nothing.
  recordManager.mConnectMode = 1;
  const auto units = test::EncodeToneAdts(48000, 2, 1000.0, 1000.0, 2);
  ASSERT_FALSE(units.empty());
  recordManager.PushVirtualMicroData(units[0].data(), 8);
  recordManager.PushVirtualMicroData(units[0].data(), 3);
  EXPECT_EQ(io.CountOf(VirtualMicro::kWriteCode), 0u);
}

// A unit holding more than its one frame leaves the decoder with bytes to
// go: the units after it must still decode, one block each.
TEST_F(RoomFeeders, AnOddUnitLeavesTheStreamDecoding) {
  ASSERT_TRUE(StartWithoutConnection(false, false));
  const auto units = test::EncodeToneAdts(48000, 2, 1000.0, 1000.0, 16);
  ASSERT_EQ(units.size(), 16u);
  std::vector<uint8_t> twoFrames = units[0];
  twoFrames.insert(twoFrames.end(), units[1].begin(), units[1].end());
  std::vector<uint8_t> frameAndJunk = units[0];
  frameAndJunk.insert(frameAndJunk.end(), 40, 0x5A);
  const struct {
    const char* name;
    const std::vector<uint8_t>& odd;
  } cases[] = {{"two frames", twoFrames}, {"a frame and junk", frameAndJunk}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = io.CountOf(VirtualMicro::kWriteCode);
    recordManager.PushVirtualMicroData(c.odd.data(), static_cast<int32_t>(c.odd.size()));
    for (size_t i = 2; i < units.size(); ++i) {
      recordManager.PushVirtualMicroData(units[i].data(), static_cast<int32_t>(units[i].size()));
    }
    EXPECT_EQ(io.CountOf(VirtualMicro::kWriteCode) - before, units.size() - 1) << "one block per unit";
  }
}

TEST_F(RoomFeeders, OverTheDongleTheRequestsGoThroughTheDongle) {
  // Set before the feeders start, so their first cycle already goes there.
  recordManager.SetDongleLink(&dongle);
  recordManager.mConnectMode = 1;
  ASSERT_TRUE(StartWithoutConnection(true, true));
  AppConfig.zadeCameraOn = 1;
  ASSERT_TRUE(WaitFor([&] { return dongle.CountOf(kAskCamera) == 1 && dongle.CountOf(kOpenMic) == 1; }));
  // The link going away stops the requests, not the feeders.
  dongle.open = false;
  io.SetReply(IRPAVSCamera::kInUseCode, TRUE, {0});
  Sleep(300);
  EXPECT_EQ(dongle.CountOf(kCloseCamera), 0u);
  EXPECT_TRUE(recordManager.mCameraRun.load());
  dongle.open = true;
  ASSERT_TRUE(WaitFor([&] { return dongle.CountOf(kCloseCamera) == 1; }));
  EXPECT_TRUE(recordManager.StopRoomDeviceFeeders(test::kWaitMs));
  EXPECT_EQ(dongle.CountOf(kCloseMic), 1u) << "sent by the microphone feeder's end";
}
