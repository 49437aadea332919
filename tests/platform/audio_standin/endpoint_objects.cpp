// The device enumerator, its collections, the endpoints and their property
// stores.
#include <initguid.h>

#include "tests/platform/audio_standin/standin_objects.h"

#include <functiondiscoverykeys_devpkey.h>
#include <propidl.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "engine/media/audio_meter.h"
#include "tests/platform/audio_standin/audio_engine.h"
#include "tests/platform/audio_standin/com_object.h"

namespace standin {

namespace {

// A software peak meter: no hardware meter to report.
class Meter : public ComObject<IAudioMeterInformation> {
 public:
  explicit Meter(int endpoint) : mEndpoint(endpoint) {}

  STDMETHODIMP GetPeakValue(float* peak) override {
    if (!peak) return E_POINTER;
    const std::vector<float> peaks = Engine::Get().Peaks(mEndpoint);
    *peak = peaks.empty() ? 0.0f : *std::max_element(peaks.begin(), peaks.end());
    return S_OK;
  }
  STDMETHODIMP GetMeteringChannelCount(UINT* channels) override {
    if (!channels) return E_POINTER;
    *channels = static_cast<UINT>(Engine::Get().Peaks(mEndpoint).size());
    return S_OK;
  }
  STDMETHODIMP GetChannelsPeakValues(UINT32 channels, float* peaks) override {
    if (!peaks) return E_POINTER;
    const std::vector<float> values = Engine::Get().Peaks(mEndpoint);
    if (channels != values.size()) return E_INVALIDARG;
    std::copy(values.begin(), values.end(), peaks);
    return S_OK;
  }
  STDMETHODIMP QueryHardwareSupport(DWORD* hardwareSupport) override {
    if (!hardwareSupport) return E_POINTER;
    *hardwareSupport = 0;
    return S_OK;
  }

 private:
  int mEndpoint;
};

HRESULT CopyString(const std::wstring& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*out) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

class PropertyStore : public ComObject<IPropertyStore> {
 public:
  explicit PropertyStore(std::wstring name) : mName(std::move(name)) {}

  STDMETHODIMP GetCount(DWORD* count) override {
    if (!count) return E_POINTER;
    *count = 2;
    return S_OK;
  }
  STDMETHODIMP GetAt(DWORD index, PROPERTYKEY* key) override {
    if (!key) return E_POINTER;
    if (index > 1) return E_INVALIDARG;
    *key = index == 0 ? PKEY_Device_FriendlyName : PKEY_Device_DeviceDesc;
    return S_OK;
  }
  // A key the endpoint does not have reads as VT_EMPTY.
  STDMETHODIMP GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override {
    if (!value) return E_POINTER;
    PropVariantInit(value);
    const bool friendly = IsEqualPropertyKey(key, PKEY_Device_FriendlyName);
    if (!friendly && !IsEqualPropertyKey(key, PKEY_Device_DeviceDesc)) return S_OK;
    const std::wstring text = friendly ? mName : mName.substr(0, mName.find(L" ("));
    value->vt = VT_LPWSTR;
    return CopyString(text, &value->pwszVal);
  }
  STDMETHODIMP SetValue(REFPROPERTYKEY, REFPROPVARIANT) override { return STG_E_ACCESSDENIED; }
  STDMETHODIMP Commit() override { return STG_E_ACCESSDENIED; }

 private:
  std::wstring mName;
};

class Device : public ComObject<IMMDevice> {
 public:
  explicit Device(int endpoint) : mEndpoint(endpoint) {}

  STDMETHODIMP Activate(REFIID iid, DWORD, PROPVARIANT*, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The user removed the endpoint: nothing of it can be activated.
    if (!Engine::Get().Info(mEndpoint).present) return AUDCLNT_E_DEVICE_INVALIDATED;
    if (IsEqualIID(iid, __uuidof(IAudioMeterInformation))) {
      return HandOut<Meter>(reinterpret_cast<IAudioMeterInformation**>(out), mEndpoint);
    }
    if (IsEqualIID(iid, __uuidof(IAudioClient))) {
      return NewAudioClient(mEndpoint, reinterpret_cast<IAudioClient**>(out));
    }
    if (IsEqualIID(iid, __uuidof(IAudioEndpointVolume))) {
      return NewEndpointVolume(mEndpoint, reinterpret_cast<IAudioEndpointVolume**>(out));
    }
    return E_NOINTERFACE;
  }
  STDMETHODIMP OpenPropertyStore(DWORD access, IPropertyStore** out) override {
    if (access != STGM_READ) return E_ACCESSDENIED;  // a user's rights
    return HandOut<PropertyStore>(out, Engine::Get().Info(mEndpoint).name);
  }
  STDMETHODIMP GetId(LPWSTR* id) override {
    return CopyString(Engine::Get().Info(mEndpoint).id, id);
  }
  STDMETHODIMP GetState(DWORD* state) override {
    if (!state) return E_POINTER;
    *state = Engine::Get().Info(mEndpoint).State();
    return S_OK;
  }

 private:
  int mEndpoint;
};

class Collection : public ComObject<IMMDeviceCollection> {
 public:
  explicit Collection(std::vector<int> endpoints) : mEndpoints(std::move(endpoints)) {}

  STDMETHODIMP GetCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<UINT>(mEndpoints.size());
    return S_OK;
  }
  STDMETHODIMP Item(UINT index, IMMDevice** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (index >= mEndpoints.size()) return E_INVALIDARG;
    return NewDevice(mEndpoints[index], out);
  }

 private:
  std::vector<int> mEndpoints;
};

// Render endpoints only: the stand-in has no capture endpoint.
class Enumerator : public ComObject<IMMDeviceEnumerator> {
 public:
  STDMETHODIMP EnumAudioEndpoints(EDataFlow flow, DWORD mask, IMMDeviceCollection** out) override {
    if (!out) return E_POINTER;
    if (flow < eRender || flow > eAll || mask == 0 || (mask & ~DEVICE_STATEMASK_ALL)) {
      *out = nullptr;
      return E_INVALIDARG;
    }
    std::vector<int> chosen;
    if (flow != eCapture) {
      const auto endpoints = Engine::Get().Endpoints();
      for (size_t i = 0; i < endpoints.size(); ++i) {
        if (mask & endpoints[i].State()) {
          chosen.push_back(static_cast<int>(i));
        }
      }
    }
    return HandOut<Collection>(out, std::move(chosen));
  }
  STDMETHODIMP GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (flow != eRender && flow != eCapture) return E_INVALIDARG;
    if (role < eConsole || role > eCommunications) return E_INVALIDARG;
    if (flow == eCapture) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    const int endpoint = Engine::Get().DefaultEndpoint();
    if (endpoint < 0) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    return NewDevice(endpoint, out);
  }
  STDMETHODIMP GetDevice(LPCWSTR id, IMMDevice** out) override {
    if (!id || !out) return E_POINTER;
    *out = nullptr;
    const auto endpoints = Engine::Get().Endpoints();
    for (size_t i = 0; i < endpoints.size(); ++i) {
      if (endpoints[i].id == id) return NewDevice(static_cast<int>(i), out);
    }
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  }
  STDMETHODIMP RegisterEndpointNotificationCallback(IMMNotificationClient* client) override {
    return Engine::Get().RegisterClient(client);
  }
  STDMETHODIMP UnregisterEndpointNotificationCallback(IMMNotificationClient* client) override {
    return Engine::Get().UnregisterClient(client);
  }
};

}  // namespace

HRESULT NewEnumerator(IMMDeviceEnumerator** out) { return HandOut<Enumerator>(out); }

HRESULT NewDevice(int endpoint, IMMDevice** out) { return HandOut<Device>(out, endpoint); }

}  // namespace standin
