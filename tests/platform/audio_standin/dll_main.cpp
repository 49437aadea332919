// The in-process server: the class object of MMDeviceEnumerator.
#include <windows.h>
#include <mmdeviceapi.h>

#include "tests/platform/audio_standin/audio_engine.h"
#include "tests/platform/audio_standin/com_object.h"
#include "tests/platform/audio_standin/standin_objects.h"

namespace standin {

namespace {

class EnumeratorFactory : public ComObject<IClassFactory> {
 public:
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    IMMDeviceEnumerator* enumerator = nullptr;
    HRESULT hr = NewEnumerator(&enumerator);
    if (FAILED(hr)) return hr;
    hr = enumerator->QueryInterface(iid, out);
    enumerator->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

}  // namespace

}  // namespace standin

extern "C" __declspec(dllexport) HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid,
                                                                   void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualCLSID(clsid, __uuidof(MMDeviceEnumerator))) return CLASS_E_CLASSNOTAVAILABLE;
  standin::Engine::Get();  // made here, outside the loader's lock
  IClassFactory* factory = nullptr;
  HRESULT hr = standin::HandOut<standin::EnumeratorFactory>(&factory);
  if (FAILED(hr)) return hr;
  hr = factory->QueryInterface(iid, out);
  factory->Release();
  return hr;
}

// Never: the engine's thread runs from this DLL until the process ends.
extern "C" __declspec(dllexport) HRESULT WINAPI DllCanUnloadNow() { return S_FALSE; }
