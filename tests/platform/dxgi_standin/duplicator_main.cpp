// vz_dxgi_duplicator.exe: another application that duplicates the primary
// output through the system's dxgi.dll and d3d11.dll (the stand-in, in the
// tests' prefixes) and holds the duplication until its input ends or a
// minute and a half has passed. Prints "duplicating" and the output's desktop
// coordinates once it holds it, or the failure's HRESULT.
#include <windows.h>
#include <d3d11.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

#include <cstdio>
#include <string>

using Microsoft::WRL::ComPtr;

namespace {

constexpr DWORD kLongestHoldMs = 90000;

FARPROC SystemFunction(const wchar_t* library, const char* name) {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  HMODULE module = LoadLibraryW((std::wstring(folder, length) + L"\\" + library).c_str());
  return module ? GetProcAddress(module, name) : nullptr;
}

HRESULT Duplicate(ComPtr<IDXGIOutputDuplication>* duplication, RECT* where) {
  auto createFactory = reinterpret_cast<decltype(&CreateDXGIFactory1)>(
      reinterpret_cast<void (*)()>(SystemFunction(L"dxgi.dll", "CreateDXGIFactory1")));
  auto createDevice = reinterpret_cast<decltype(&D3D11CreateDevice)>(
      reinterpret_cast<void (*)()>(SystemFunction(L"d3d11.dll", "D3D11CreateDevice")));
  if (!createFactory || !createDevice) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  ComPtr<IDXGIFactory1> factory;
  ComPtr<IDXGIAdapter1> adapter;
  ComPtr<IDXGIOutput> output;
  ComPtr<IDXGIOutput1> output1;
  ComPtr<ID3D11Device> device;
  HRESULT hr = createFactory(IID_PPV_ARGS(&factory));
  if (SUCCEEDED(hr)) hr = factory->EnumAdapters1(0, &adapter);
  if (SUCCEEDED(hr)) hr = adapter->EnumOutputs(0, &output);
  DXGI_OUTPUT_DESC desc{};
  if (SUCCEEDED(hr)) hr = output->GetDesc(&desc);
  *where = desc.DesktopCoordinates;
  if (SUCCEEDED(hr)) hr = output.As(&output1);
  if (SUCCEEDED(hr)) {
    hr = createDevice(adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device,
                      nullptr, nullptr);
  }
  if (SUCCEEDED(hr)) hr = output1->DuplicateOutput(device.Get(), duplication->ReleaseAndGetAddressOf());
  return hr;
}

DWORD WINAPI ReadUntilEnd(void*) {
  char byte;
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got > 0) {
  }
  return 0;
}

}  // namespace

int main() {
  ComPtr<IDXGIOutputDuplication> duplication;
  RECT where{};
  const HRESULT hr = Duplicate(&duplication, &where);
  if (FAILED(hr)) {
    std::printf("failed 0x%08lx\n", static_cast<unsigned long>(hr));
    return 1;
  }
  std::printf("duplicating %ld,%ld,%ld,%ld\n", where.left, where.top, where.right, where.bottom);
  std::fflush(stdout);
  // Holds on until its input ends (the test is done with it), bounded.
  HANDLE reader = CreateThread(nullptr, 0, ReadUntilEnd, nullptr, 0, nullptr);
  if (reader) {
    WaitForSingleObject(reader, kLongestHoldMs);
    CloseHandle(reader);
  }
  return 0;
}
