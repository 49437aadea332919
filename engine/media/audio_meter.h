#ifndef ENGINE_MEDIA_AUDIO_METER_H_
#define ENGINE_MEDIA_AUDIO_METER_H_

#include <windows.h>
#include <endpointvolume.h>

// The peak meter of an audio endpoint, which IMMDevice::Activate hands out.
// The toolchain's endpointvolume.h names the interface without declaring
// it; this declaration follows its documentation (methods in that order).
// A render endpoint's meter reads the stream before the endpoint's volume
// and mute act on it, each reading the previous device period's peak,
// 0.0 to 1.0 of full scale.
#ifndef __IAudioMeterInformation_INTERFACE_DEFINED__
#define __IAudioMeterInformation_INTERFACE_DEFINED__
interface IAudioMeterInformation : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetPeakValue(float* peak) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMeteringChannelCount(UINT* channels) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetChannelsPeakValues(UINT32 channels, float* peaks) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryHardwareSupport(DWORD* hardwareSupport) = 0;
};
__CRT_UUID_DECL(IAudioMeterInformation, 0xC02216F6, 0x8C67, 0x4B5B, 0x9D, 0x00, 0xD0, 0x08, 0xE7, 0x3E,
                0x00, 0x64)
#endif

#endif  // ENGINE_MEDIA_AUDIO_METER_H_
