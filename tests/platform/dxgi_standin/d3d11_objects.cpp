// The Direct3D 11 half: a device whose textures live in memory, and its
// immediate context, which copies between them and maps staging textures
// with padded rows, as a driver does.
#include <cstring>

#include "tests/platform/dxgi_standin/cpu_meter.h"
#include "tests/platform/dxgi_standin/objects.h"
#include "tests/platform/dxgi_standin/standin_control.h"

namespace standin {
namespace {

// ---- Texture ----

HRESULT STDMETHODCALLTYPE TextureQueryInterface(ID3D11Texture2D* self, REFIID riid, void** out) {
  Texture* t = Texture::Of(self);
  if (riid == __uuidof(IUnknown) || riid == __uuidof(ID3D11DeviceChild) ||
      riid == __uuidof(ID3D11Resource) || riid == __uuidof(ID3D11Texture2D)) {
    return Answer(reinterpret_cast<IUnknown*>(self), out);
  }
  if (riid == __uuidof(IDXGIObject) || riid == __uuidof(IDXGIDeviceSubObject) ||
      riid == __uuidof(IDXGIResource)) {
    return Answer(reinterpret_cast<IUnknown*>(t->DxgiFacet()), out);
  }
  return Answer(nullptr, out);
}

void STDMETHODCALLTYPE TextureGetDevice(ID3D11Texture2D* self, ID3D11Device** device) {
  Texture* t = Texture::Of(self);
  *device = t->mDevice->Ptr();
  (*device)->AddRef();
}

void STDMETHODCALLTYPE TextureGetType(ID3D11Texture2D*, D3D11_RESOURCE_DIMENSION* type) {
  *type = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
}

void STDMETHODCALLTYPE TextureGetDesc(ID3D11Texture2D* self, D3D11_TEXTURE2D_DESC* desc) {
  *desc = Texture::Of(self)->mDesc;
}

const void* const* TextureTable() {
  static const MethodTable<ID3D11Texture2D> table =
      MethodTable<ID3D11Texture2D>()
          .SetQueryInterface(&TextureQueryInterface)
          .Set(&IUnknown::AddRef, &Texture::AddRef)
          .Set(&IUnknown::Release, &Texture::Release)
          .Set(&ID3D11DeviceChild::GetDevice, &TextureGetDevice)
          .Set(&ID3D11Resource::GetType, &TextureGetType)
          .Set(&ID3D11Texture2D::GetDesc, &TextureGetDesc);
  return table.Slots();
}

// The IDXGIResource face answers for the same object.
Texture* FacetOwner(IDXGIResource* facet) {
  return reinterpret_cast<Texture::Facet*>(facet)->owner;
}
HRESULT STDMETHODCALLTYPE FacetQueryInterface(IDXGIResource* self, REFIID riid, void** out) {
  return TextureQueryInterface(FacetOwner(self)->Ptr(), riid, out);
}
ULONG STDMETHODCALLTYPE FacetAddRef(IDXGIResource* self) { return Texture::AddRef(FacetOwner(self)->Ptr()); }
ULONG STDMETHODCALLTYPE FacetRelease(IDXGIResource* self) { return Texture::Release(FacetOwner(self)->Ptr()); }
HRESULT STDMETHODCALLTYPE FacetGetUsage(IDXGIResource*, DXGI_USAGE* usage) {
  *usage = DXGI_USAGE_SHADER_INPUT;
  return S_OK;
}

const void* const* FacetTable() {
  static const MethodTable<IDXGIResource> table = MethodTable<IDXGIResource>()
                                                      .SetQueryInterface(&FacetQueryInterface)
                                                      .Set(&IUnknown::AddRef, &FacetAddRef)
                                                      .Set(&IUnknown::Release, &FacetRelease)
                                                      .Set(&IDXGIResource::GetUsage, &FacetGetUsage);
  return table.Slots();
}

// ---- Context ----

HRESULT STDMETHODCALLTYPE ContextQueryInterface(ID3D11DeviceContext* self, REFIID riid, void** out) {
  if (riid == __uuidof(IUnknown) || riid == __uuidof(ID3D11DeviceChild) ||
      riid == __uuidof(ID3D11DeviceContext)) {
    return Answer(reinterpret_cast<IUnknown*>(self), out);
  }
  return Answer(nullptr, out);
}
// The immediate context is counted with its device.
ULONG STDMETHODCALLTYPE ContextAddRef(ID3D11DeviceContext* self) {
  return Device::AddRef(Context::Of(self)->mDevice->Ptr());
}
ULONG STDMETHODCALLTYPE ContextRelease(ID3D11DeviceContext* self) {
  return Device::Release(Context::Of(self)->mDevice->Ptr());
}
void STDMETHODCALLTYPE ContextGetDevice(ID3D11DeviceContext* self, ID3D11Device** device) {
  *device = Context::Of(self)->mDevice->Ptr();
  (*device)->AddRef();
}

// Copies the whole of a texture into another of the same size and format.
// A copy D3D11 would refuse (other sizes, the same texture, a mapped
// destination) changes nothing, as the method has no result to say so.
void STDMETHODCALLTYPE ContextCopyResource(ID3D11DeviceContext*, ID3D11Resource* destination,
                                           ID3D11Resource* source) {
  CpuMeter meter;
  Texture* to = Texture::From(destination);
  Texture* from = Texture::From(source);
  if (!to || !from || to == from || to->mMapped || to->mDesc.Width != from->mDesc.Width ||
      to->mDesc.Height != from->mDesc.Height || to->mDesc.Format != from->mDesc.Format) {
    return;
  }
  const size_t row = to->mDesc.Width * 4;
  for (UINT y = 0; y < to->mDesc.Height; ++y) {
    std::memcpy(&to->mPixels[y * to->mPitch], &from->mPixels[y * from->mPitch], row);
  }
}

HRESULT STDMETHODCALLTYPE ContextMap(ID3D11DeviceContext* self, ID3D11Resource* resource, UINT subresource,
                                     D3D11_MAP type, UINT, D3D11_MAPPED_SUBRESOURCE* mapped) {
  Texture* t = Texture::From(resource);
  if (!t || subresource != 0 || !mapped || t->mMapped) return E_INVALIDARG;
  if (Context::Of(self)->mDevice->mRemovedReason != S_OK) return DXGI_ERROR_DEVICE_REMOVED;
  const bool reads = type == D3D11_MAP_READ || type == D3D11_MAP_READ_WRITE;
  if (t->mDesc.Usage != D3D11_USAGE_STAGING || (reads && !(t->mDesc.CPUAccessFlags & D3D11_CPU_ACCESS_READ))) {
    return E_INVALIDARG;
  }
  t->mMapped = true;
  mapped->pData = t->mPixels.data();
  mapped->RowPitch = t->mPitch;
  mapped->DepthPitch = t->mPitch * t->mDesc.Height;
  return S_OK;
}

void STDMETHODCALLTYPE ContextUnmap(ID3D11DeviceContext*, ID3D11Resource* resource, UINT subresource) {
  Texture* t = Texture::From(resource);
  if (t && subresource == 0) t->mMapped = false;
}

void STDMETHODCALLTYPE ContextFlush(ID3D11DeviceContext*) {}

const void* const* ContextTable() {
  static const MethodTable<ID3D11DeviceContext> table =
      MethodTable<ID3D11DeviceContext>()
          .SetQueryInterface(&ContextQueryInterface)
          .Set(&IUnknown::AddRef, &ContextAddRef)
          .Set(&IUnknown::Release, &ContextRelease)
          .Set(&ID3D11DeviceChild::GetDevice, &ContextGetDevice)
          .Set(&ID3D11DeviceContext::CopyResource, &ContextCopyResource)
          .Set(&ID3D11DeviceContext::Map, &ContextMap)
          .Set(&ID3D11DeviceContext::Unmap, &ContextUnmap)
          .Set(&ID3D11DeviceContext::Flush, &ContextFlush);
  return table.Slots();
}

// ---- Device ----

HRESULT STDMETHODCALLTYPE DeviceQueryInterface(ID3D11Device* self, REFIID riid, void** out) {
  if (riid == __uuidof(IUnknown) || riid == __uuidof(ID3D11Device)) {
    return Answer(reinterpret_cast<IUnknown*>(self), out);
  }
  return Answer(nullptr, out);
}

HRESULT STDMETHODCALLTYPE DeviceCreateTexture2D(ID3D11Device* self, const D3D11_TEXTURE2D_DESC* desc,
                                                const D3D11_SUBRESOURCE_DATA* initial, ID3D11Texture2D** texture) {
  Device* d = Device::Of(self);
  if (d->mRemovedReason != S_OK) return DXGI_ERROR_DEVICE_REMOVED;
  if (!desc || desc->Width == 0 || desc->Height == 0 || desc->Width > 16384 || desc->Height > 16384 ||
      desc->MipLevels > 1 || desc->ArraySize != 1 || desc->SampleDesc.Count != 1 ||
      desc->SampleDesc.Quality != 0 || desc->Format != DXGI_FORMAT_B8G8R8A8_UNORM) {
    return E_INVALIDARG;
  }
  // A staging texture is the CPU's: no binding, some CPU access.
  const bool staging = desc->Usage == D3D11_USAGE_STAGING;
  if (staging && (desc->BindFlags != 0 || desc->CPUAccessFlags == 0)) return E_INVALIDARG;
  if (!staging && desc->CPUAccessFlags != 0 && desc->Usage != D3D11_USAGE_DYNAMIC) return E_INVALIDARG;
  if (!texture) return S_FALSE;  // the description alone was checked
  const UINT pitch = desc->Width * 4 + (staging ? ReadControl().rowPadding : 0);
  Texture* t = new Texture(d, *desc, pitch);
  if (initial && initial->pSysMem) {
    for (UINT y = 0; y < desc->Height; ++y) {
      std::memcpy(&t->mPixels[y * pitch], static_cast<const BYTE*>(initial->pSysMem) + y * initial->SysMemPitch,
                  desc->Width * 4);
    }
  }
  *texture = t->Ptr();
  return S_OK;
}

D3D_FEATURE_LEVEL STDMETHODCALLTYPE DeviceGetFeatureLevel(ID3D11Device*) { return D3D_FEATURE_LEVEL_11_0; }
UINT STDMETHODCALLTYPE DeviceGetCreationFlags(ID3D11Device* self) { return Device::Of(self)->mFlags; }
HRESULT STDMETHODCALLTYPE DeviceGetDeviceRemovedReason(ID3D11Device* self) {
  return Device::Of(self)->mRemovedReason;
}
void STDMETHODCALLTYPE DeviceGetImmediateContext(ID3D11Device* self, ID3D11DeviceContext** context) {
  Device* d = Device::Of(self);
  Device::AddRef(self);
  *context = d->mContext->Ptr();
}

const void* const* DeviceTable() {
  static const MethodTable<ID3D11Device> table =
      MethodTable<ID3D11Device>()
          .SetQueryInterface(&DeviceQueryInterface)
          .Set(&IUnknown::AddRef, &Device::AddRef)
          .Set(&IUnknown::Release, &Device::Release)
          .Set(&ID3D11Device::CreateTexture2D, &DeviceCreateTexture2D)
          .Set(&ID3D11Device::GetFeatureLevel, &DeviceGetFeatureLevel)
          .Set(&ID3D11Device::GetCreationFlags, &DeviceGetCreationFlags)
          .Set(&ID3D11Device::GetDeviceRemovedReason, &DeviceGetDeviceRemovedReason)
          .Set(&ID3D11Device::GetImmediateContext, &DeviceGetImmediateContext);
  return table.Slots();
}

}  // namespace

Texture::Texture(Device* device, const D3D11_TEXTURE2D_DESC& desc, UINT pitch)
    : ComObject(TextureTable()), mFacet{FacetTable(), this}, mDevice(device), mDesc(desc), mPitch(pitch),
      mPixels(static_cast<size_t>(pitch) * desc.Height) {
  mDesc.MipLevels = 1;
  Device::AddRef(mDevice->Ptr());
}

Texture::~Texture() { Device::Release(mDevice->Ptr()); }

Texture* Texture::From(IUnknown* resource) {
  if (!resource) return nullptr;
  const void* const* table = *reinterpret_cast<const void* const* const*>(resource);
  if (table == TextureTable()) return Texture::Of(reinterpret_cast<ID3D11Texture2D*>(resource));
  if (table == FacetTable()) return FacetOwner(reinterpret_cast<IDXGIResource*>(resource));
  return nullptr;
}

Context::Context(Device* device) : ComObject(ContextTable()), mDevice(device) {}

Device::Device(UINT flags) : ComObject(DeviceTable()), mFlags(flags), mContext(new Context(this)) {}

Device::~Device() = default;

Device* Device::From(IUnknown* unknown) {
  if (!unknown || *reinterpret_cast<const void* const* const*>(unknown) != DeviceTable()) return nullptr;
  return Device::Of(reinterpret_cast<ID3D11Device*>(unknown));
}

HRESULT CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, UINT flags,
                     const D3D_FEATURE_LEVEL* levels, UINT levelCount, ID3D11Device** device,
                     D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context) {
  // An adapter goes with the unknown driver type, and only with it.
  if ((adapter != nullptr) != (driverType == D3D_DRIVER_TYPE_UNKNOWN)) return E_INVALIDARG;
  if (adapter && !IsStandInAdapter(adapter)) return E_INVALIDARG;
  if (driverType != D3D_DRIVER_TYPE_UNKNOWN && driverType != D3D_DRIVER_TYPE_HARDWARE) {
    return DXGI_ERROR_UNSUPPORTED;
  }
  D3D_FEATURE_LEVEL chosen = D3D_FEATURE_LEVEL_11_0;
  if (levels && levelCount > 0) {
    UINT i = 0;
    while (i < levelCount && levels[i] > D3D_FEATURE_LEVEL_11_0) ++i;
    if (i == levelCount) return E_INVALIDARG;
    chosen = levels[i];
  }
  const HRESULT refused = ReadControl().deviceError;
  if (refused != S_OK) return refused;
  if (level) *level = chosen;
  if (!device && !context) return S_FALSE;
  Device* made = new Device(flags);
  if (context) {
    Device::AddRef(made->Ptr());
    *context = made->mContext->Ptr();
  }
  if (device) {
    *device = made->Ptr();
  } else {
    Device::Release(made->Ptr());
  }
  return S_OK;
}

}  // namespace standin
