// COM objects of the stand-in, built as plain structs with a table of
// function pointers: the Direct3D interfaces have up to a hundred methods,
// of which a desktop capture calls a handful, so a table filled with the
// served methods (checked against the interface's declaration at compile
// time) takes the place of a class overriding every method. A method the
// stand-in does not serve ends the process with its slot named: a caller
// reaching it is a finding, not something to answer with a guess.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace standin {

constexpr size_t kMaxSlots = 128;

// The table slot of a virtual method, read from its member pointer (the
// Itanium C++ ABI of MinGW's compilers: a virtual method's pointer holds 1
// plus its byte offset in the table).
template <typename Method>
size_t SlotOf(Method method) {
  static_assert(sizeof(Method) == 2 * sizeof(uintptr_t), "a pointer to a member function");
  uintptr_t raw[2];
  std::memcpy(raw, &method, sizeof raw);
  if ((raw[0] & 1) == 0 || raw[1] != 0) return kMaxSlots;  // not a virtual method of the first base
  return (raw[0] - 1) / sizeof(void*);
}

// The function every unserved slot holds.
const void* UnservedSlot(size_t slot);

// A method table for Interface. Set pairs a method of the interface (or of a
// base) with a function taking the interface pointer first, the way a COM
// method is called.
template <typename Interface>
class MethodTable {
 public:
  MethodTable() {
    for (size_t i = 0; i < kMaxSlots; ++i) mSlots[i] = UnservedSlot(i);
  }

  template <typename R, typename C, typename... A>
  MethodTable& Set(R (STDMETHODCALLTYPE C::*method)(A...),
                   R(STDMETHODCALLTYPE* function)(Interface*, A...)) {
    static_assert(std::is_base_of<C, Interface>::value, "a method of the interface");
    const size_t slot = SlotOf(method);
    if (slot >= kMaxSlots) std::abort();
    mSlots[slot] = reinterpret_cast<const void*>(function);
    return *this;
  }

  // QueryInterface, which IUnknown also declares as a template.
  MethodTable& SetQueryInterface(HRESULT(STDMETHODCALLTYPE* function)(Interface*, REFIID, void**)) {
    return Set(static_cast<HRESULT (STDMETHODCALLTYPE IUnknown::*)(REFIID, void**)>(&IUnknown::QueryInterface),
               function);
  }

  const void* const* Slots() const { return mSlots; }

 private:
  const void* mSlots[kMaxSlots];
};

// The head of every object: its method table, then its reference count.
// Self derives from it first and has no virtual functions, so a pointer to
// the object is the interface pointer.
template <typename Self, typename Interface>
struct ComObject {
  explicit ComObject(const void* const* table) : mTable(table) {}

  Interface* Ptr() { return reinterpret_cast<Interface*>(this); }
  static Self* Of(Interface* object) { return static_cast<Self*>(reinterpret_cast<ComObject*>(object)); }

  static ULONG STDMETHODCALLTYPE AddRef(Interface* object) { return ++Of(object)->mRefs; }
  static ULONG STDMETHODCALLTYPE Release(Interface* object) {
    Self* self = Of(object);
    const ULONG left = --self->mRefs;
    if (left == 0) delete self;  // the last reference owns the object
    return left;
  }

  const void* const* mTable;
  std::atomic<ULONG> mRefs{1};
};

// QueryInterface's common end: the answer with a reference, or E_NOINTERFACE.
inline HRESULT Answer(IUnknown* found, void** out) {
  if (!out) return E_POINTER;
  *out = found;
  if (!found) return E_NOINTERFACE;
  found->AddRef();
  return S_OK;
}

}  // namespace standin
