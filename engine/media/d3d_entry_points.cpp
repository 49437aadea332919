#include "engine/media/d3d_entry_points.h"

#include <string>

// The library is pinned: devices and outputs made through it live in
// statics that are released at exit, after any owner of the module would be.
// An import kept the module loaded for the whole run in the same way.
FARPROC SystemLibraryFunction(const wchar_t* name, const char* function, DWORD* error) {
  wchar_t folder[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    *error = ::GetLastError();
    return nullptr;
  }
  const std::wstring path = std::wstring(folder, length) + L"\\" + name;
  HMODULE module = ::LoadLibraryW(path.c_str());
  if (!module) {
    *error = ::GetLastError();
    return nullptr;
  }
  FARPROC address = ::GetProcAddress(module, function);
  if (!address) *error = ::GetLastError();
  HMODULE pinned = nullptr;
  if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, path.c_str(), &pinned)) {
    ::FreeLibrary(module);  // the pin holds it now
  }  // else the load's own reference stays for the run
  return address;
}

HRESULT CreateDxgiFactory1(REFIID riid, void** factory) {
  static const LateBound<decltype(&::CreateDXGIFactory1)> create(L"dxgi.dll", "CreateDXGIFactory1");
  if (!create.Address()) return create.Missing();
  return create.Address()(riid, factory);
}

HRESULT CreateD3D11Device(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software,
                          UINT flags, const D3D_FEATURE_LEVEL* featureLevels, UINT featureLevelCount,
                          UINT sdkVersion, ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                          ID3D11DeviceContext** context) {
  static const LateBound<decltype(&::D3D11CreateDevice)> create(L"d3d11.dll", "D3D11CreateDevice");
  if (!create.Address()) return create.Missing();
  return create.Address()(adapter, driverType, software, flags, featureLevels, featureLevelCount,
                          sdkVersion, device, featureLevel, context);
}
