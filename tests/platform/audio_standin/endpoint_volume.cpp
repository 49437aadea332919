// IAudioEndpointVolume over the engine's per-endpoint state: every object of
// one endpoint sees the same mute and levels.
#include "tests/platform/audio_standin/standin_objects.h"

#include <cmath>

#include "tests/platform/audio_standin/audio_engine.h"
#include "tests/platform/audio_standin/com_object.h"
#include "tests/platform/audio_standin/standin_signal.h"

namespace standin {

namespace {

// The level range in dB and its step; scalar 1 is 0 dB.
constexpr float kMinDb = -65.25f;
constexpr float kMaxDb = 0.0f;
constexpr float kStepDb = 0.75f;
constexpr UINT kSteps = 88;

float ScalarToDb(float scalar) {
  return scalar <= 0.0f ? kMinDb : std::max(kMinDb, 20.0f * std::log10(scalar));
}

float DbToScalar(float db) { return db <= kMinDb ? 0.0f : std::pow(10.0f, db / 20.0f); }

class EndpointVolume : public ComObject<IAudioEndpointVolume> {
 public:
  explicit EndpointVolume(int endpoint) : mEndpoint(endpoint) {}

  STDMETHODIMP RegisterControlChangeNotify(IAudioEndpointVolumeCallback* cb) override {
    return Engine::Get().Register(mEndpoint, cb);
  }
  STDMETHODIMP UnregisterControlChangeNotify(IAudioEndpointVolumeCallback* cb) override {
    return Engine::Get().Unregister(mEndpoint, cb);
  }
  STDMETHODIMP GetChannelCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = Channels();
    return S_OK;
  }
  STDMETHODIMP SetMasterVolumeLevel(float db, LPCGUID context) override {
    if (db < kMinDb || db > kMaxDb) return E_INVALIDARG;
    return Engine::Get().SetVolume(mEndpoint, -1, DbToScalar(db), context);
  }
  STDMETHODIMP SetMasterVolumeLevelScalar(float scalar, LPCGUID context) override {
    return Engine::Get().SetVolume(mEndpoint, -1, scalar, context);
  }
  STDMETHODIMP GetMasterVolumeLevel(float* db) override {
    if (!db) return E_POINTER;
    *db = ScalarToDb(Engine::Get().Volume(mEndpoint, -1));
    return S_OK;
  }
  STDMETHODIMP GetMasterVolumeLevelScalar(float* scalar) override {
    if (!scalar) return E_POINTER;
    *scalar = Engine::Get().Volume(mEndpoint, -1);
    return S_OK;
  }
  STDMETHODIMP SetChannelVolumeLevel(UINT channel, float db, LPCGUID context) override {
    if (db < kMinDb || db > kMaxDb || channel >= Channels()) return E_INVALIDARG;
    return Engine::Get().SetVolume(mEndpoint, static_cast<int>(channel), DbToScalar(db), context);
  }
  STDMETHODIMP SetChannelVolumeLevelScalar(UINT channel, float scalar, LPCGUID context) override {
    if (channel >= Channels()) return E_INVALIDARG;
    return Engine::Get().SetVolume(mEndpoint, static_cast<int>(channel), scalar, context);
  }
  STDMETHODIMP GetChannelVolumeLevel(UINT channel, float* db) override {
    if (!db) return E_POINTER;
    if (channel >= Channels()) return E_INVALIDARG;
    *db = ScalarToDb(Engine::Get().Volume(mEndpoint, static_cast<int>(channel)));
    return S_OK;
  }
  STDMETHODIMP GetChannelVolumeLevelScalar(UINT channel, float* scalar) override {
    if (!scalar) return E_POINTER;
    if (channel >= Channels()) return E_INVALIDARG;
    *scalar = Engine::Get().Volume(mEndpoint, static_cast<int>(channel));
    return S_OK;
  }
  STDMETHODIMP SetMute(BOOL muted, LPCGUID context) override {
    if (!Engine::Get().Info(mEndpoint).present) return AUDCLNT_E_DEVICE_INVALIDATED;
    return Engine::Get().SetMute(mEndpoint, muted, context);
  }
  STDMETHODIMP GetMute(BOOL* muted) override {
    if (!muted) return E_POINTER;
    *muted = Engine::Get().Muted(mEndpoint);
    return S_OK;
  }
  STDMETHODIMP GetVolumeStepInfo(UINT* step, UINT* count) override {
    if (!step || !count) return E_POINTER;
    *count = kSteps;
    *step = static_cast<UINT>(std::lround((ScalarToDb(Engine::Get().Volume(mEndpoint, -1)) - kMinDb) /
                                          kStepDb));
    return S_OK;
  }
  STDMETHODIMP VolumeStepUp(LPCGUID context) override { return Step(kStepDb, context); }
  STDMETHODIMP VolumeStepDown(LPCGUID context) override { return Step(-kStepDb, context); }
  // All in software: no hardware volume, mute or meter.
  STDMETHODIMP QueryHardwareSupport(DWORD* mask) override {
    if (!mask) return E_POINTER;
    *mask = 0;
    return S_OK;
  }
  STDMETHODIMP GetVolumeRange(float* minDb, float* maxDb, float* incrementDb) override {
    if (!minDb || !maxDb || !incrementDb) return E_POINTER;
    *minDb = kMinDb;
    *maxDb = kMaxDb;
    *incrementDb = kStepDb;
    return S_OK;
  }

 private:
  UINT Channels() const { return Engine::Get().Info(mEndpoint).mix.channels; }
  HRESULT Step(float db, LPCGUID context) {
    const float now = ScalarToDb(Engine::Get().Volume(mEndpoint, -1));
    const float next = std::min(kMaxDb, std::max(kMinDb, now + db));
    return Engine::Get().SetVolume(mEndpoint, -1, DbToScalar(next), context);
  }

  int mEndpoint;
};

}  // namespace

HRESULT NewEndpointVolume(int endpoint, IAudioEndpointVolume** out) {
  return HandOut<EndpointVolume>(out, endpoint);
}

}  // namespace standin
