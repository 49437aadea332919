// The two entry points of the 3D libraries that desktop duplication uses,
// resolved the first time a capture needs them instead of imported: under
// Wine, importing d3d11.dll and dxgi.dll loads the whole 3D stack into every
// start (0.1 to 0.2 s), while only a DXGI capture calls them. Any thread.
#pragma once

#include <d3d11.h>
#include <dxgi.h>

// As CreateDXGIFactory1; HRESULT_FROM_WIN32 of the load's error when dxgi.dll
// or the function is missing.
HRESULT CreateDxgiFactory1(REFIID riid, void** factory);

// As D3D11CreateDevice; the same failure when d3d11.dll is missing.
HRESULT CreateD3D11Device(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software,
                          UINT flags, const D3D_FEATURE_LEVEL* featureLevels, UINT featureLevelCount,
                          UINT sdkVersion, ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                          ID3D11DeviceContext** context);

// |function| of the library |library| in the system folder (never the
// program's folder or the current one), loaded and pinned for the run;
// null with the load's or the lookup's error in |error| when missing.
FARPROC SystemLibraryFunction(const wchar_t* library, const char* function, DWORD* error);

// A function of a system library, looked up once, at construction.
template <typename Function>
class LateBound {
 public:
  LateBound(const wchar_t* library, const char* name)
      // Through void (*)(), the cast that says the signature is known.
      : mAddress(reinterpret_cast<Function>(
            reinterpret_cast<void (*)()>(SystemLibraryFunction(library, name, &mError)))) {}

  Function Address() const { return mAddress; }
  // Why the function is missing: the load's error (a missing library) or
  // the lookup's.
  HRESULT Missing() const { return HRESULT_FROM_WIN32(mError ? mError : ERROR_PROC_NOT_FOUND); }

 private:
  // Declared first: members start in this order, and the error, written
  // while the address is looked up, must not be reset after it.
  DWORD mError = 0;
  Function mAddress = nullptr;
};
