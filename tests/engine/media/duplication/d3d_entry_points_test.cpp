#include "engine/media/d3d_entry_points.h"

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <functional>

// Loading the 3D libraries costs every start the 3D stack (under Wine): they
// come in with the first capture that asks for them, not with the program.
// A call may fail where there is no 3D stack to give (32-bit Wine has none:
// the factory says DXGI_ERROR_UNSUPPORTED, and Wine may have no device); it
// reaches its library all the same. Only a missing library or function is a
// fault of the load, and what a call made is there exactly when it succeeded.
TEST(D3dEntryPoints, TheLibrariesLoadAtTheFirstCallNotWithTheProgram) {
  Microsoft::WRL::ComPtr<IDXGIFactory1> factory;
  Microsoft::WRL::ComPtr<ID3D11Device> device;
  Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
  const struct Case {
    const wchar_t* library;
    std::function<HRESULT()> call;
    std::function<bool()> made;
  } cases[] = {
      {L"dxgi.dll", [&] { return CreateDxgiFactory1(IID_PPV_ARGS(&factory)); },
       [&] { return factory != nullptr; }},
      {L"d3d11.dll",
       [&] {
         return CreateD3D11Device(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                  D3D11_SDK_VERSION, &device, nullptr, &context);
       },
       [&] { return device != nullptr && context != nullptr; }},
  };
  for (const Case& c : cases) EXPECT_EQ(::GetModuleHandleW(c.library), nullptr) << c.library;

  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "library " << c.library);
    const HRESULT result = c.call();
    EXPECT_NE(result, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
    EXPECT_NE(result, HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(c.made(), SUCCEEDED(result)) << std::hex << "result 0x" << result;
    EXPECT_NE(::GetModuleHandleW(c.library), nullptr);
  }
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
