#ifndef ENGINE_MEDIA_VOLUME_CALLBACK_H_
#define ENGINE_MEDIA_VOLUME_CALLBACK_H_

#include <windows.h>
#include <endpointvolume.h>

#include <atomic>
#include <cstdint>

// Mute notifications of the captured endpoint. Lives as long as its owner
// (the audio caster), so AddRef and Release count nothing. OnNotify runs on an
// audio-system thread and writes the volume state only.
class CVolumeCallback : public IAudioEndpointVolumeCallback {
 public:
  // Volume states written to *state.
  static constexpr int32_t kMuted = 1;
  static constexpr int32_t kUnmuted = 2;

  explicit CVolumeCallback(std::atomic<int32_t>* state) : mState(state) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA data) override;

 private:
  std::atomic<int32_t>* mState;  // not owned
};

#endif  // ENGINE_MEDIA_VOLUME_CALLBACK_H_
