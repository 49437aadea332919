// Reference counting and QueryInterface for the stand-in's COM objects.
#ifndef TESTS_PLATFORM_AUDIO_STANDIN_COM_OBJECT_H_
#define TESTS_PLATFORM_AUDIO_STANDIN_COM_OBJECT_H_

#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <utility>

namespace standin {

// An object implementing Interface (and IUnknown through it). Its
// references own it: it deletes itself when the last one is released.
template <typename Interface>
class ComObject : public Interface {
 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, __uuidof(IUnknown)) || IsEqualIID(riid, __uuidof(Interface))) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++mRefs; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --mRefs;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;

 private:
  std::atomic<ULONG> mRefs{1};
};

// Makes a T and hands its first reference out through *out as Interface.
template <typename T, typename Interface, typename... Args>
HRESULT HandOut(Interface** out, Args&&... args) {
  if (!out) return E_POINTER;
  *out = new T(std::forward<Args>(args)...);  // the reference owns it
  return S_OK;
}

}  // namespace standin

#endif  // TESTS_PLATFORM_AUDIO_STANDIN_COM_OBJECT_H_
