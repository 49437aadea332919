// The room's camera and microphone as this PC's virtual devices: the two
// feeder threads, the camera stream into the virtual camera and the
// microphone stream into the virtual microphone.
#include "engine/media/record_manager.h"

#include <process.h>

#include <algorithm>
#include <cstring>

#include "base/app_config.h"
#include "base/log.h"
#include "engine/devices/driver_helper.h"
#include "engine/media/dongle_link.h"
#include "engine/media/mic_unit.h"
#include "engine/net/message_type.h"
#include "engine/net/receiver_state.h"

std::atomic<bool> g_cameraStreamClosed{false};

namespace {

constexpr int16_t kBlockSamples = static_cast<int16_t>(VirtualMicro::kBlockBytes / 2);

bool ThreadRuns(HANDLE thread) {
  return thread && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT;
}

// Waits for a feeder to end; closes and clears its handle when it did.
bool JoinFeeder(HANDLE* thread, int32_t timeoutMs) {
  if (!*thread) return true;
  if (WaitForSingleObject(*thread, timeoutMs < 0 ? 0 : timeoutMs) != WAIT_OBJECT_0) return false;
  CloseHandle(*thread);
  *thread = nullptr;
  return true;
}

// The decoded frame as one block of 1024 stereo samples: mono is doubled
// into both channels, a short frame is followed by silence.
void FitBlock(const AacStreamInfo& info, int16_t* pcm) {
  const int channels = info.numChannels;
  const int frames = info.frameSize;
  if (channels == 1) {
    const int n = std::min(frames, kBlockSamples / 2);
    for (int i = n - 1; i >= 0; --i) {
      pcm[2 * i] = pcm[i];
      pcm[2 * i + 1] = pcm[i];
    }
    std::fill(pcm + 2 * n, pcm + kBlockSamples, 0);
    return;
  }
  const int samples = frames * channels;
  if (samples >= 0 && samples < kBlockSamples) std::fill(pcm + samples, pcm + kBlockSamples, 0);
}

}  // namespace

void RecordManager::AddRoomDeviceHooks(TVClientHooks* hooks) {
  hooks->isWow64 = [] { return DriverHelper::IsWow64() != 0; };
  hooks->startRoomDeviceFeeders = [this] { StartRoomDeviceFeeders(); };
  hooks->cameraFeederRuns = [this] { return mCameraRun.load(); };
  hooks->cameraInUse = [this] { return CameraInUse(); };
  hooks->pushCameraBlackFrame = [this] { PushCameraBlackFrame(); };
  hooks->cameraStreamClosed = [] { return g_cameraStreamClosed.load(); };
  hooks->initAVSCamera = [this](const uint8_t* data, int length) { InitAVSCamera(data, length); };
  hooks->micFeederRuns = [this] { return mMicroRun.load(); };
  hooks->micInUse = [this] { return MicInUse(); };
  hooks->initVirtualMicro = [this] { InitVirtualMicro(); };
  hooks->pushVirtualMicroData = [this](const uint8_t* data, int length) {
    PushVirtualMicroData(data, length);
  };
}

void RecordManager::SetRoomDeviceTimings(int32_t openRetryMs, int32_t openTries, int32_t cycleMs) {
  mRoomOpenRetryMs = openRetryMs;
  mRoomOpenTries = openTries;
  mRoomCycleMs = cycleMs;
}

bool RecordManager::WaitRoomStop(int32_t ms) const {
  return WaitForSingleObject(mRoomStopEvent, ms < 0 ? 0 : ms) == WAIT_OBJECT_0;
}

bool RecordManager::RoomLinkUp() {
  // Over the dongle the messages go through the dongle, so that link must be
  // up, not the network connection (which does not exist in those modes).
  if (mConnectMode.load() == 0) return tvClient.IsVaid();
  return mDongle && mDongle->IsOpen();
}

void RecordManager::StartRoomDeviceFeeders() {
  std::lock_guard<std::mutex> hold(mRoomThreadLock);
  ResetEvent(mRoomStopEvent);
  mCameraRun = true;
  if (!ThreadRuns(mCameraThread)) {
    if (mCameraThread) CloseHandle(mCameraThread);
    mCameraThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, TDAVSCamera, this, 0, nullptr));
  }
  if (!AppConfig.zadeMicOn) return;
  mMicroRun = true;
  if (!ThreadRuns(mMicroThread)) {
    if (mMicroThread) CloseHandle(mMicroThread);
    mMicroThread =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, TDVirtualMicro, this, 0, nullptr));
  }
}

bool RecordManager::StopRoomDeviceFeeders(int32_t timeoutMs) {
  std::lock_guard<std::mutex> hold(mRoomThreadLock);
  mCameraRun = false;
  mMicroRun = false;
  SetEvent(mRoomStopEvent);
  const bool camera = JoinFeeder(&mCameraThread, timeoutMs);
  const bool micro = JoinFeeder(&mMicroThread, timeoutMs);
  return camera && micro;
}

void RecordManager::ReleaseRoomDevices() {
  // A feeder that does not end still uses its device object: keep them.
  if (!StopRoomDeviceFeeders(30000)) return;
  std::unique_ptr<H264Player> player;
  std::unique_ptr<IRPAVSCamera> camera;
  std::unique_ptr<VirtualMicro> micro;
  std::shared_ptr<AacDecoder> decoder;
  {
    std::lock_guard<std::mutex> hold(mRoomDeviceLock);
    player = std::move(mH264ToAvsCamera);
    camera = std::move(mIRPAvsCamera);
    micro = std::move(mVirtualMicro);
    decoder = std::move(mAacDecoder);
  }
  // The decoder thread draws into the camera: it ends first.
  if (player) player->WaitForDecodeThreadEnd();
  player.reset();
}

unsigned __stdcall RecordManager::TDAVSCamera(void* self) {
  static_cast<RecordManager*>(self)->RunCameraFeeder();
  return 0;
}

unsigned __stdcall RecordManager::TDVirtualMicro(void* self) {
  static_cast<RecordManager*>(self)->RunMicroFeeder();
  return 0;
}

void RecordManager::RunCameraFeeder() {
  auto owned = std::make_unique<IRPAVSCamera>();
  IRPAVSCamera* camera = owned.get();
  const int32_t tries = mRoomOpenTries.load();
  for (int32_t i = 0; i < tries && mCameraRun.load(); ++i) {
    if (camera->Open()) break;
    if (i + 1 < tries && WaitRoomStop(mRoomOpenRetryMs.load())) break;
  }
  bool sized = false;
  if (camera->IsOpen() && camera->QueryFirstSize()) {
    sized = true;
    std::lock_guard<std::mutex> hold(mRoomDeviceLock);
    mIRPAvsCamera = std::move(owned);
  }
  if (sized) {
    bool asked = false;
    while (mCameraRun.load()) {
      if (RoomLinkUp()) {
        const bool wanted = camera->IsOpen() && camera->IsInUse() && AppConfig.zadeCameraOn;
        if (wanted) {
          if (!asked) {
            LogPrintf("发送TYPE_TV_ASK_CAMERA消息\n");
            g_cameraStreamClosed = false;
            SendTVMessage(TYPE_TV_ASK_CAMERA, nullptr, 0);
            asked = true;
          }
          if (g_presenterState.load() != 1) camera->PushBlackFrame();
        } else {
          camera->PushBlackFrame();
          if (asked) {
            LogPrintf("发送TYPE_TV_CLOSE_CAMERA消息\n");
            g_cameraStreamClosed = true;
            SendTVMessage(TYPE_TV_CLOSE_CAMERA, nullptr, 0);
            asked = false;
          }
        }
      }
      if (WaitRoomStop(mRoomCycleMs.load())) break;
    }
  }
  // Whatever happened, the receiver stops sending the camera.
  SendTVMessage(TYPE_TV_CLOSE_CAMERA, nullptr, 0);
  mCameraRun = false;
  LogPrintf("func:%s,line:%d\n", "RecordManager::TDAVSCamera", __LINE__);
}

void RecordManager::RunMicroFeeder() {
  VirtualMicro* micro = nullptr;
  {
    auto owned = std::make_unique<VirtualMicro>();
    micro = owned.get();
    const int32_t tries = mRoomOpenTries.load();
    for (int32_t i = 0; i < tries && mMicroRun.load(); ++i) {
      if (micro->Open()) break;
      if (i + 1 < tries && WaitRoomStop(mRoomOpenRetryMs.load())) break;
    }
    std::lock_guard<std::mutex> hold(mRoomDeviceLock);
    mVirtualMicro = std::move(owned);
  }
  if (micro->IsOpen()) {
    bool opened = false;
    while (mMicroRun.load()) {
      if (RoomLinkUp()) {
        const bool wanted = micro->IsOpen() && micro->IsInUse() && AppConfig.zadeMicOn;
        if (wanted && !opened) {
          SendTVMessage(TYPE_TV_OPEN_MIC, nullptr, 0);
          opened = true;
        } else if (!wanted && opened) {
          LogPrintf("func:%s,line:%d,发送TYPE_TV_CLOSE_MIC消息\n", "RecordManager::TDVirtualMicro",
                    __LINE__);
          SendTVMessage(TYPE_TV_CLOSE_MIC, nullptr, 0);
          opened = false;
        }
      }
      if (WaitRoomStop(mRoomCycleMs.load())) break;
    }
  }
  LogPrintf("func:%s,line:%d\n", "RecordManager::TDVirtualMicro", __LINE__);
  SendTVMessage(TYPE_TV_CLOSE_MIC, nullptr, 0);
  mMicroRun = false;
}

void RecordManager::InitAVSCamera(const uint8_t* data, int32_t length) {
  std::lock_guard<std::mutex> hold(mRoomDeviceLock);
  if (mIRPAvsCamera && !mH264ToAvsCamera) {
    LogPrintf("func:%s,line:%d,初始化mIRPAvsCamera\n", "RecordManager::InitAVSCamera", __LINE__);
    mH264ToAvsCamera = std::make_unique<H264Player>(mIRPAvsCamera.get());
  }
  if (mH264ToAvsCamera && data && length > 0) mH264ToAvsCamera->H264Display(data, length);
}

void RecordManager::InitVirtualMicro() {
  std::lock_guard<std::mutex> hold(mRoomDeviceLock);
  if (!mVirtualMicro || mAacDecoder) return;
  LogPrintf("func:%s,line:%d\n", "RecordManager::InitVirtualMicro", __LINE__);
  mAacDecoder = std::make_shared<AacDecoder>();
}

void RecordManager::PushVirtualMicroData(const uint8_t* data, int32_t length) {
  // One decoder for both readers: units are decoded one at a time.
  std::lock_guard<std::mutex> hold(mRoomDeviceLock);
  if (!mAacDecoder || !data) return;
  length = MicUnitBytes(length, mConnectMode.load() != 0);
  if (length <= 0) return;
  int16_t pcm[AacDecoder::kPcmSamples] = {};
  static_assert(sizeof(pcm) == VirtualMicro::kBlockBytes, "one decoded frame is one block");
  const AacStreamInfo* info = mAacDecoder->Decode(data, length, pcm);
  if (!info || !mVirtualMicro || !mVirtualMicro->IsOpen()) return;
  FitBlock(*info, pcm);
  mVirtualMicro->Write(pcm);
}

bool RecordManager::CameraInUse() {
  std::lock_guard<std::mutex> hold(mRoomDeviceLock);
  return mIRPAvsCamera && mIRPAvsCamera->IsInUse();
}

bool RecordManager::MicInUse() {
  std::lock_guard<std::mutex> hold(mRoomDeviceLock);
  return mVirtualMicro && mVirtualMicro->IsInUse();
}

int32_t RecordManager::PushCameraBlackFrame() {
  std::lock_guard<std::mutex> hold(mRoomDeviceLock);
  return mIRPAvsCamera ? mIRPAvsCamera->PushBlackFrame() : 2;
}

bool RecordManager::HasCameraDecoder() {
  std::lock_guard<std::mutex> hold(mRoomDeviceLock);
  return mH264ToAvsCamera != nullptr;
}

void RecordManager::ReleaseCameraDecoder() {
  std::unique_ptr<H264Player> player;
  {
    std::lock_guard<std::mutex> hold(mRoomDeviceLock);
    player = std::move(mH264ToAvsCamera);
  }
  // Outside the lock: the decoder thread may be drawing into the camera.
  if (player) player->WaitForDecodeThreadEnd();
}

bool RecordManager::HasMicroDecoder() {
  std::lock_guard<std::mutex> hold(mRoomDeviceLock);
  return mAacDecoder != nullptr;
}
