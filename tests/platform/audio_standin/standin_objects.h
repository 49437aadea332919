// The COM objects the stand-in hands out, one maker per kind.
#ifndef TESTS_PLATFORM_AUDIO_STANDIN_STANDIN_OBJECTS_H_
#define TESTS_PLATFORM_AUDIO_STANDIN_STANDIN_OBJECTS_H_

#include <windows.h>
#include <audioclient.h>
#include <endpointvolume.h>
#include <mmdeviceapi.h>

namespace standin {

HRESULT NewEnumerator(IMMDeviceEnumerator** out);
HRESULT NewDevice(int endpoint, IMMDevice** out);
HRESULT NewEndpointVolume(int endpoint, IAudioEndpointVolume** out);
HRESULT NewAudioClient(int endpoint, IAudioClient** out);

}  // namespace standin

#endif  // TESTS_PLATFORM_AUDIO_STANDIN_STANDIN_OBJECTS_H_
