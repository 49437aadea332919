#include "engine/media/d3d_entry_points.h"

#include <gtest/gtest.h>
#include <wrl/client.h>

// Loading the 3D libraries costs every start the 3D stack (under Wine): they
// come in with the first capture that asks for them, not with the program.
TEST(D3dEntryPoints, TheLibrariesLoadAtTheFirstCallNotWithTheProgram) {
  EXPECT_EQ(::GetModuleHandleW(L"dxgi.dll"), nullptr);
  EXPECT_EQ(::GetModuleHandleW(L"d3d11.dll"), nullptr);

  Microsoft::WRL::ComPtr<IDXGIFactory1> factory;
  EXPECT_EQ(CreateDxgiFactory1(IID_PPV_ARGS(&factory)), S_OK);
  EXPECT_NE(factory, nullptr);
  EXPECT_NE(::GetModuleHandleW(L"dxgi.dll"), nullptr);

  // Wine may have no device to give; the call reaches d3d11.dll all the same.
  Microsoft::WRL::ComPtr<ID3D11Device> device;
  Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
  const HRESULT created = CreateD3D11Device(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                            D3D11_SDK_VERSION, &device, nullptr, &context);
  EXPECT_NE(created, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
  EXPECT_NE(created, HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND));
  EXPECT_NE(::GetModuleHandleW(L"d3d11.dll"), nullptr);
}

// A system without one of the libraries, or with an older one that lacks
// the function: the failure says which, as the load reported it.
TEST(D3dEntryPoints, AMissingLibraryOrFunctionIsReportedAsSuch) {
  struct Case {
    const wchar_t* library;
    const char* function;
    HRESULT expected;
  } cases[] = {
      {L"vz_no_such_library.dll", "CreateDXGIFactory1", HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
      {L"kernel32.dll", "VzNoSuchFunction", HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "library " << c.library << ", function " << c.function);
    const LateBound<decltype(&::CreateDXGIFactory1)> missing(c.library, c.function);
    EXPECT_EQ(missing.Address(), nullptr);
    EXPECT_EQ(missing.Missing(), c.expected);
  }
}
