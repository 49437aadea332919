// The stand-in's objects that cross between its DXGI and Direct3D halves:
// the device (a duplication marks it removed), and the textures (the
// duplication's desktop image, the caller's staging copy).
#pragma once

#include <windows.h>
#include <d3d11.h>
#include <dxgi1_2.h>

#include <memory>
#include <vector>

#include "tests/platform/dxgi_standin/com_table.h"

namespace standin {

struct Device;

// A 2D texture of 32-bit pixels in memory; rows mPitch bytes apart.
struct Texture : ComObject<Texture, ID3D11Texture2D> {
  Texture(Device* device, const D3D11_TEXTURE2D_DESC& desc, UINT pitch);
  ~Texture();

  // The texture behind a resource pointer of any of its interfaces, or null
  // when it is not one of the stand-in's.
  static Texture* From(IUnknown* resource);
  IDXGIResource* DxgiFacet() { return reinterpret_cast<IDXGIResource*>(&mFacet); }

  // Its IDXGIResource face: a second table inside the object, and the way
  // back to the object.
  struct Facet {
    const void* const* table;
    Texture* owner;
  } mFacet;
  Device* mDevice;  // holds a reference
  D3D11_TEXTURE2D_DESC mDesc;
  UINT mPitch;
  std::vector<BYTE> mPixels;
  bool mMapped = false;
};

struct Context : ComObject<Context, ID3D11DeviceContext> {
  explicit Context(Device* device);
  Device* mDevice;  // the context lives and counts inside its device
};

struct Device : ComObject<Device, ID3D11Device> {
  explicit Device(UINT flags);
  ~Device();
  static Device* From(IUnknown* unknown);

  UINT mFlags;
  HRESULT mRemovedReason = S_OK;
  std::unique_ptr<Context> mContext;
};

// D3D11CreateDevice's work.
HRESULT CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, UINT flags,
                     const D3D_FEATURE_LEVEL* levels, UINT levelCount, ID3D11Device** device,
                     D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context);
// True when the adapter is one of the stand-in's.
bool IsStandInAdapter(IDXGIAdapter* adapter);

}  // namespace standin
