#include "engine/media/volume_callback.h"

// {657804FA-D6AD-4496-8A60-352752AF4F89}
static const IID kIidVolumeCallback = {
    0x657804FA, 0xD6AD, 0x4496, {0x8A, 0x60, 0x35, 0x27, 0x52, 0xAF, 0x4F, 0x89}};

STDMETHODIMP CVolumeCallback::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualIID(riid, kIidVolumeCallback)) {
    *object = static_cast<IAudioEndpointVolumeCallback*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP CVolumeCallback::OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA data) {
  if (!data) return E_POINTER;
  mState->store(data->bMuted ? kMuted : kUnmuted);
  return S_OK;
}
