#include "app/shell/audio_endpoint.h"

#include <mmdeviceapi.h>
#include <objbase.h>
#include <propidl.h>

#include <cstdio>
#include <string>

#include "base/log.h"

namespace {

// PKEY_Device_FriendlyName, declared here so no GUID library is needed.
const PROPERTYKEY kFriendlyNameKey = {
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};

const CLSID kClsidMMDeviceEnumerator = {
    0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
const IID kIidMMDeviceEnumerator = {
    0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};

// The system's policy-configuration class; Windows does not document it.
// Only the vtable slots up to SetDefaultEndpoint are used.
const CLSID kClsidPolicyConfig = {
    0x294935CE, 0xF637, 0x4E7C, {0xA4, 0x1B, 0xAB, 0x25, 0x54, 0x60, 0xB8, 0x62}};
const IID kIidPolicyConfig = {
    0x568B9108, 0x44BF, 0x40B4, {0x90, 0x06, 0x86, 0xAF, 0xE5, 0xB5, 0xA6, 0x20}};

struct IPolicyConfigVista : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetMixFormat(PCWSTR, void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeviceFormat(PCWSTR, INT, void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDeviceFormat(PCWSTR, void*, void*) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetProcessingPeriod(PCWSTR, INT, PINT64, PINT64) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetProcessingPeriod(PCWSTR, PINT64) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetShareMode(PCWSTR, void*) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetShareMode(PCWSTR, void*) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPropertyValue(PCWSTR, const PROPERTYKEY&, PROPVARIANT*) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPropertyValue(PCWSTR, const PROPERTYKEY&, PROPVARIANT*) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDefaultEndpoint(PCWSTR, ERole) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetEndpointVisibility(PCWSTR, INT) = 0;
};

template <typename T>
void Release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// Uninitialises COM only when this scope's initialisation counted.
class ScopedComApartment {
 public:
  ScopedComApartment() : mResult(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ScopedComApartment() {
    if (SUCCEEDED(mResult)) CoUninitialize();
  }
  bool ok() const { return SUCCEEDED(mResult); }

 private:
  HRESULT mResult;
};

}  // namespace

void FindZADEMediaEndpoint(std::wstring& id) {
  ScopedComApartment com;
  if (!com.ok()) return;
  IMMDeviceEnumerator* enumerator = nullptr;
  IMMDeviceCollection* devices = nullptr;
  if (FAILED(CoCreateInstance(kClsidMMDeviceEnumerator, nullptr, CLSCTX_ALL,
                              kIidMMDeviceEnumerator, reinterpret_cast<void**>(&enumerator))) ||
      FAILED(enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &devices))) {
    Release(enumerator);
    return;
  }
  UINT count = 0;
  devices->GetCount(&count);
  for (UINT i = 0; i < count; ++i) {
    IMMDevice* device = nullptr;
    IPropertyStore* store = nullptr;
    if (FAILED(devices->Item(i, &device))) continue;
    if (SUCCEEDED(device->OpenPropertyStore(STGM_READ, &store))) {
      PROPVARIANT name;
      PropVariantInit(&name);
      if (SUCCEEDED(store->GetValue(kFriendlyNameKey, &name)) && name.vt == VT_LPWSTR &&
          name.pwszVal) {
        std::string narrow;
        for (const wchar_t* c = name.pwszVal; *c; ++c) narrow.push_back(static_cast<char>(*c));
        LPWSTR endpointId = nullptr;
        if (narrow.find("ZADE-Media") != std::string::npos &&
            SUCCEEDED(device->GetId(&endpointId)) && endpointId) {
          std::printf("Found ZADE-Media device: %ls\n", endpointId);
          id = endpointId;
          CoTaskMemFree(endpointId);
        }
      }
      PropVariantClear(&name);
    }
    Release(store);
    Release(device);
  }
  Release(devices);
  Release(enumerator);
}

HRESULT SetDefaultAudioEndpoint(const wchar_t* id) {
  ScopedComApartment com;
  IPolicyConfigVista* policy = nullptr;
  HRESULT result = CoCreateInstance(kClsidPolicyConfig, nullptr, CLSCTX_ALL, kIidPolicyConfig,
                                    reinterpret_cast<void**>(&policy));
  if (FAILED(result)) return result;
  if (!id || !*id) {
    result = E_INVALIDARG;
  } else {
    result = policy->SetDefaultEndpoint(id, eConsole);
  }
  Release(policy);
  return result;
}

wchar_t* GetDefaultPlaybackEndpointId() {
  ScopedComApartment com;
  IMMDeviceEnumerator* enumerator = nullptr;
  HRESULT result = CoCreateInstance(kClsidMMDeviceEnumerator, nullptr, CLSCTX_ALL,
                                    kIidMMDeviceEnumerator, reinterpret_cast<void**>(&enumerator));
  if (FAILED(result)) {
    LogPrintf("device enumerator not created: 0x%08lx\n", static_cast<unsigned long>(result));
    return nullptr;
  }
  IMMDevice* device = nullptr;
  wchar_t* id = nullptr;
  result = enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device);
  if (FAILED(result)) {
    LogPrintf("no default playback device: 0x%08lx\n", static_cast<unsigned long>(result));
  } else if (FAILED(result = device->GetId(&id))) {
    LogPrintf("default playback device without id: 0x%08lx\n", static_cast<unsigned long>(result));
    id = nullptr;
  }
  Release(device);
  Release(enumerator);
  return id;
}
