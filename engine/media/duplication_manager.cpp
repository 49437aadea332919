#include "engine/media/duplication_manager.h"

#include <cstring>
#include <mutex>
#include <thread>

#include "base/log.h"

using Microsoft::WRL::ComPtr;

namespace {

const HRESULT kOutputExpected[] = {DXGI_ERROR_NOT_FOUND, 0};
const HRESULT kDuplicationExpected[] = {DXGI_ERROR_DEVICE_REMOVED, E_ACCESSDENIED,
                                        DXGI_ERROR_UNSUPPORTED,
                                        DXGI_ERROR_SESSION_DISCONNECTED, 0};
const HRESULT kFrameExpected[] = {DXGI_ERROR_DEVICE_REMOVED, DXGI_ERROR_ACCESS_LOST, 0};

constexpr UINT kAcquireTimeoutMs = 200;
constexpr int kDeviceTries = 3;

std::mutex g_outputsLock;
std::vector<DxgiOutputEntry> g_dxgiOutputs;  // guarded by g_outputsLock

// Rebuilds the output table; any failure but the end of a list leaves it
// empty. Returns the number of outputs.
int32_t EnumerateOutputs() {
  std::vector<DxgiOutputEntry> outputs;
  ComPtr<IDXGIFactory1> factory;
  bool failed = FAILED(CreateDXGIFactory1(IID_PPV_ARGS(&factory)));
  for (UINT a = 0; !failed; ++a) {
    ComPtr<IDXGIAdapter1> adapter;
    HRESULT hr = factory->EnumAdapters1(a, &adapter);
    if (hr == DXGI_ERROR_NOT_FOUND) break;
    DXGI_ADAPTER_DESC1 adapterDesc;
    if (FAILED(hr) || FAILED(adapter->GetDesc1(&adapterDesc))) {
      failed = true;
      break;
    }
    for (UINT o = 0;; ++o) {
      ComPtr<IDXGIOutput> output;
      hr = adapter->EnumOutputs(o, &output);
      if (hr == DXGI_ERROR_NOT_FOUND) break;
      DXGI_OUTPUT_DESC desc;
      if (FAILED(hr) || FAILED(output->GetDesc(&desc))) {
        failed = true;
        break;
      }
      const RECT& r = desc.DesktopCoordinates;
      outputs.push_back({adapter, output, r.right - r.left, r.bottom - r.top});
    }
  }
  if (failed) outputs.clear();
  std::lock_guard<std::mutex> lock(g_outputsLock);
  g_dxgiOutputs.swap(outputs);
  return static_cast<int32_t>(g_dxgiOutputs.size());
}

// The box would block the capture thread while a stop waits to join it: it
// is shown from a thread of its own.
void ShowTooManyDuplicationsBox() {
  std::thread([] {
    MessageBoxW(nullptr,
                L"There is already the maximum number of applications using the Desktop "
                L"Duplication API running, please close one of those applications and then "
                L"try again.",
                L"Error", MB_OK);
  }).detach();
}

}  // namespace

std::vector<DxgiOutputEntry> DxgiOutputs() {
  std::lock_guard<std::mutex> lock(g_outputsLock);
  return g_dxgiOutputs;
}

DUPLICATIONMANAGER::DUPLICATIONMANAGER() = default;

DUPLICATIONMANAGER::~DUPLICATIONMANAGER() { Release(); }

int32_t DUPLICATIONMANAGER::FrameWidth() const {
  return mCopyWidth < 0 ? 0 : (mCopyWidth < mWidth ? mCopyWidth : mWidth);
}

int32_t DUPLICATIONMANAGER::FrameHeight() const {
  return mCopyHeight < 0 ? 0 : (mCopyHeight < mHeight ? mCopyHeight : mHeight);
}

int32_t DUPLICATIONMANAGER::ChooseDisplay(int32_t current, int32_t captureMode, int32_t count,
                                          bool* clamped) {
  *clamped = false;
  if (current < 0 || current >= count) {
    current = 0;
    *clamped = true;
  }
  if (captureMode == 1 && count >= 2) current = 1;
  return current;
}

int DUPLICATIONMANAGER::Classify(HRESULT hr, bool haveDevice, HRESULT removedReason,
                                 const HRESULT* expected) {
  if (haveDevice && removedReason != S_OK) {
    if (removedReason == E_OUTOFMEMORY || removedReason == DXGI_ERROR_DEVICE_REMOVED ||
        removedReason == DXGI_ERROR_DEVICE_RESET) {
      hr = DXGI_ERROR_DEVICE_REMOVED;
    } else {
      hr = removedReason;
    }
  }
  for (const HRESULT* e = expected; *e != 0; ++e) {
    if (*e == hr) return kFrameExpectedError;
  }
  return kFrameUnexpectedError;
}

void DUPLICATIONMANAGER::CopyRows(const uint8_t* src, int32_t pitch, int32_t width,
                                  int32_t height, bool rowByRow, uint8_t* dst) {
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  if (!rowByRow && static_cast<size_t>(pitch) == rowBytes) {
    std::memcpy(dst, src, rowBytes * static_cast<size_t>(height));
    return;
  }
  for (int32_t row = 0; row < height; ++row) {
    std::memcpy(dst + rowBytes * static_cast<size_t>(row),
                src + static_cast<size_t>(pitch) * static_cast<size_t>(row), rowBytes);
  }
}

int DUPLICATIONMANAGER::ClassifyNow(HRESULT hr, const HRESULT* expected) {
  const HRESULT reason = mDevice ? mDevice->GetDeviceRemovedReason() : S_OK;
  return Classify(hr, mDevice != nullptr, reason, expected);
}

int DUPLICATIONMANAGER::InitializeDx(int32_t captureMode) {
  mAdapter.Reset();
  mOutput.Reset();
  const int32_t count = EnumerateOutputs();
  LogPrintf("func:%s,line:%d,Enum size:%d\n", "DUPLICATIONMANAGER::InitializeDx", __LINE__,
            count);
  bool clamped = false;
  mDisplayIndex = ChooseDisplay(mDisplayIndex, captureMode, count, &clamped);
  if (clamped) LogPrintf("m_nDisplay=0 2\n");
  if (count == 0) return kFrameUnexpectedError;
  LogPrintf("LCA:nSize = %d,m_nDisPlay =%d\n", count, mDisplayIndex);
  {
    std::lock_guard<std::mutex> lock(g_outputsLock);
    mAdapter = g_dxgiOutputs[mDisplayIndex].adapter;
    mOutput = g_dxgiOutputs[mDisplayIndex].output;
  }
  mOutput->GetDesc(&mOutputDesc);

  HRESULT hr = E_FAIL;
  for (int i = 0; i < kDeviceTries && FAILED(hr); ++i) {
    hr = D3D11CreateDevice(mAdapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0,
                           D3D11_SDK_VERSION, &mDevice, nullptr, &mContext);
  }
  if (FAILED(hr)) {
    LogPrintf("func:%s,line:%d,InittializeDx失败\n", "DUPLICATIONMANAGER::InitDupl", __LINE__);
    return kFrameUnexpectedError;
  }
  LogPrintf("func:%s,line:%d,InitializeDx成功\n", "DUPLICATIONMANAGER::InitDupl", __LINE__);

  ComPtr<IDXGIOutput1> output1;
  hr = mOutput.As(&output1);
  mOutput.Reset();
  if (FAILED(hr)) {
    LogPrintf("hdxgiOutput.QueryInterface失败\n");
    return ClassifyNow(hr, kOutputExpected);
  }
  hr = output1->DuplicateOutput(mDevice.Get(), &mDeskDupl);
  output1.Reset();
  if (FAILED(hr)) {
    LogPrintf("dxgiout.DuplicateOutput失败:0x%lx\n", static_cast<unsigned long>(hr));
    if (hr == DXGI_ERROR_NOT_CURRENTLY_AVAILABLE) {
      ShowTooManyDuplicationsBox();
      return kFrameUnexpectedError;
    }
    return ClassifyNow(hr, kDuplicationExpected);
  }

  DXGI_OUTDUPL_DESC duplDesc;
  mDeskDupl->GetDesc(&duplDesc);
  mWidth = static_cast<int32_t>(duplDesc.ModeDesc.Width);
  mHeight = static_cast<int32_t>(duplDesc.ModeDesc.Height);
  mRotation = static_cast<int32_t>(duplDesc.Rotation);
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = duplDesc.ModeDesc.Width;
  desc.Height = duplDesc.ModeDesc.Height;
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = duplDesc.ModeDesc.Format;
  desc.SampleDesc.Count = 1;
  desc.SampleDesc.Quality = 0;
  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  desc.MiscFlags = 0;
  if (FAILED(mDevice->CreateTexture2D(&desc, nullptr, &mStaging)) || !mStaging) {
    return kFrameUnexpectedError;
  }
  if (mCopyWidth < 0) mCopyWidth = mOutputDesc.DesktopCoordinates.right - mOutputDesc.DesktopCoordinates.left;
  if (mCopyHeight < 0) mCopyHeight = mOutputDesc.DesktopCoordinates.bottom - mOutputDesc.DesktopCoordinates.top;
  mRowByRow = (FrameWidth() % 32) != 0;
  return duplDesc.ModeDesc.Format == DXGI_FORMAT_B8G8R8A8_UNORM ? kFrameOk
                                                                : kFrameUnexpectedError;
}

int DUPLICATIONMANAGER::GetFrame(uint8_t* buffer, bool* timedOut) {
  *timedOut = false;
  if (!mDeskDupl) return kFrameUnexpectedError;
  ComPtr<IDXGIResource> resource;
  DXGI_OUTDUPL_FRAME_INFO info{};
  HRESULT hr = mDeskDupl->AcquireNextFrame(kAcquireTimeoutMs, &info, &resource);
  if (hr == DXGI_ERROR_WAIT_TIMEOUT) {
    *timedOut = true;
    return kFrameOk;
  }
  if (FAILED(hr)) {
    LogPrintf("dxgi获取下一帧失败:0x%lx\n", static_cast<unsigned long>(hr));
    if (hr == DXGI_ERROR_ACCESS_LOST) return kFrameAccessLost;
    return ClassifyNow(hr, kFrameExpected);
  }
  mAcquiredImage.Reset();
  hr = resource.As(&mAcquiredImage);
  resource.Reset();
  if (FAILED(hr)) {
    mDeskDupl->ReleaseFrame();
    return kFrameUnexpectedError;
  }
  mFrameInfo = info;
  const int copied = CopyPicture(buffer);
  hr = mDeskDupl->ReleaseFrame();
  if (FAILED(hr)) {
    // The picture already copied is still good.
    ClassifyNow(hr, kFrameExpected);
  } else {
    mAcquiredImage.Reset();
  }
  return copied;
}

int DUPLICATIONMANAGER::CopyPicture(uint8_t* buffer) {
  mContext->CopyResource(mStaging.Get(), mAcquiredImage.Get());
  D3D11_MAPPED_SUBRESOURCE mapped;
  // A picture that could not be read is no picture: the buffer still holds
  // the previous one and must not be sent as new.
  if (FAILED(mContext->Map(mStaging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) {
    return kFrameUnexpectedError;
  }
  CopyRows(static_cast<const uint8_t*>(mapped.pData), static_cast<int32_t>(mapped.RowPitch),
           FrameWidth(), FrameHeight(), mRowByRow, buffer);
  mContext->Unmap(mStaging.Get(), 0);
  return kFrameOk;
}

void DUPLICATIONMANAGER::Release() {
  mDeskDupl.Reset();
  mAcquiredImage.Reset();
  mStaging.Reset();
  mContext.Reset();
  mDevice.Reset();
  mOutput.Reset();
  mAdapter.Reset();
}
