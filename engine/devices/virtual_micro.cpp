/*
 * Owns one handle to the virtual microphone's control device from a successful Open until
 * destruction, and refuses writes while there is none.
 */
#include "engine/devices/virtual_micro.h"

#include "engine/devices/device_io.h"
#include "engine/devices/driver_helper.h"

VirtualMicro::~VirtualMicro() {
  if (IsOpen()) CurrentDeviceIo().Close(mDevice);
}

bool VirtualMicro::Open() {
  if (IsOpen()) return true;
  mDevice = CurrentDeviceIo().OpenPath(DriverHelper::kAudioDevicePath,
                                       GENERIC_READ | GENERIC_WRITE, 0);
  return IsOpen();
}

bool VirtualMicro::IsInUse() { return QueryDeviceFlag(mDevice, kInUseCode); }

bool VirtualMicro::Write(const void* block) {
  if (!IsOpen() || !block) return false;
  DWORD returned = 0;
  // The full kBlockBytes are passed whatever block points to, so the caller must supply 4096
  // readable bytes.
  if (!CurrentDeviceIo().Control(mDevice, kWriteCode, block, kBlockBytes, nullptr, 0, &returned)) {
    return false;
  }
  mWritten = true;
  return true;
}
