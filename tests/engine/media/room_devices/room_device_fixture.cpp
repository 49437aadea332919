#include "tests/engine/media/room_devices/room_device_fixture.h"

#include <cmath>
#include <cstring>

#include "base/app_config.h"
#include "engine/devices/driver_helper.h"
#include "engine/devices/virtual_micro.h"
#include "engine/media/record_manager.h"
#include "engine/net/byte_order.h"
#include "engine/net/receiver_state.h"

namespace test {

std::vector<uint8_t> SizeRecord(int32_t width, int32_t height) {
  std::vector<uint8_t> record(16, 0);
  std::memcpy(record.data(), &width, 4);
  std::memcpy(record.data() + 4, &height, 4);
  return record;
}

CameraWrite::CameraWrite(const std::vector<uint8_t>& in) {
  if (in.size() < 16) return;
  width = ReadLe32(in.data());
  height = ReadLe32(in.data() + 4);
  reserved = ReadLe32(in.data() + 8);
  bytes = ReadLe32(in.data() + 12);
  picture.assign(in.begin() + 16, in.end());
  valid = picture.size() == bytes &&
          bytes == width * height + 2 * ((width + 1) / 2) * ((height + 1) / 2);
}

uint8_t CameraWrite::Y(int x, int y) const { return picture[static_cast<size_t>(y) * width + x]; }

uint8_t CameraWrite::U(int x, int y) const {
  return picture[static_cast<size_t>(width) * height + static_cast<size_t>(y) * ((width + 1) / 2) + x];
}

uint8_t CameraWrite::V(int x, int y) const {
  const size_t chroma = static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2);
  return picture[static_cast<size_t>(width) * height + chroma +
                 static_cast<size_t>(y) * ((width + 1) / 2) + x];
}

bool CameraWrite::IsBlack() const {
  const size_t luma = static_cast<size_t>(width) * height;
  if (!valid) return false;
  for (size_t i = 0; i < picture.size(); ++i) {
    if (picture[i] != (i < luma ? 16 : 128)) return false;
  }
  return true;
}

double ToneHz(const std::vector<int16_t>& stereo, int channel, int sampleRate) {
  int first = -1;
  int last = -1;
  int crossings = 0;
  const int frames = static_cast<int>(stereo.size() / 2);
  for (int i = 1; i < frames; ++i) {
    if (stereo[2 * (i - 1) + channel] < 0 && stereo[2 * i + channel] >= 0) {
      if (first < 0) {
        first = i;
      } else {
        ++crossings;
      }
      last = i;
    }
  }
  if (crossings == 0) return 0;
  return static_cast<double>(crossings) * sampleRate / (last - first);
}

int Peak(const std::vector<int16_t>& stereo, int channel) {
  int peak = 0;
  for (size_t i = channel; i < stereo.size(); i += 2) peak = std::max(peak, std::abs(stereo[i]));
  return peak;
}

std::vector<int16_t> MicPcm(const RecordingDeviceIo& io, size_t skipBlocks) {
  std::vector<int16_t> pcm;
  const auto writes = io.CallsOf(VirtualMicro::kWriteCode);
  for (size_t i = skipBlocks; i < writes.size(); ++i) {
    const auto& in = writes[i].in;
    const size_t at = pcm.size();
    pcm.resize(at + in.size() / 2);
    std::memcpy(pcm.data() + at, in.data(), in.size() / 2 * 2);
  }
  return pcm;
}

int32_t RecordingDongle::SendTVMessage(uint32_t type, const void*, int32_t) {
  std::lock_guard<std::mutex> hold(mLock);
  mTypes.push_back(type);
  return 0;
}

size_t RecordingDongle::CountOf(uint32_t type) const {
  std::lock_guard<std::mutex> hold(mLock);
  size_t n = 0;
  for (uint32_t t : mTypes) n += t == type ? 1 : 0;
  return n;
}

RoomSession::RoomSession(RecordingDeviceIo* io, bool connect)
    : mFake(std::make_unique<fake::FakeReceiver>()), mScoped(io) {
  AppConfig.zadeStarted = 0;
  AppConfig.zadeCameraOn = 0;
  AppConfig.zadeMicOn = 0;
  g_presenterState = 2;
  g_cameraStreamClosed = false;
  recordManager.SetRoomDeviceTimings(20, 3, 50);
  if (!connect || !mFake->Start(0)) return;
  fake::HandshakeOptions handshake;
  // From version 76 on the version alone opens the room devices; the tests
  // open them themselves, once the session is set up as they want it.
  handshake.version = 75;
  mFake->SetAutoHandshake(handshake);
  TVClient& client = recordManager.tvClient;
  client.SetUserName(L"tester");
  if (!client.ConnectTo(mFake->Address())) return;
  mConnected = WaitFor([&] {
    return client.Ready() && client.ServerInfoReceived() && mFake->CountOf(36869) > 0;
  });
}

RoomSession::~RoomSession() {
  recordManager.ReleaseRoomDevices();
  recordManager.tvClient.Close(true);
  mFake->Stop();
  recordManager.SetDongleLink(nullptr);
  recordManager.mConnectMode = 0;
  AppConfig.zadeStarted = 0;
  AppConfig.zadeCameraOn = 0;
  AppConfig.zadeMicOn = 0;
  g_presenterState = 2;
  g_cameraStreamClosed = false;
}

bool RoomSession::OpenRoomDevices() {
  fake::Bytes on;
  fake::PutBe32(on, 1);
  if (!mFake->Send(36866, on)) return false;
  return WaitFor([] { return AppConfig.zadeStarted.load() != 0; });
}

}  // namespace test
