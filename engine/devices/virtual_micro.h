#ifndef ENGINE_DEVICES_VIRTUAL_MICRO_H_
#define ENGINE_DEVICES_VIRTUAL_MICRO_H_

#include <windows.h>

#include <atomic>
#include <cstdint>

// The virtual microphone's control device ("\\.\ZADEAudioIrp"): whether an
// application records from the microphone, and blocks of 16-bit PCM written
// into it. Calls go through CurrentDeviceIo().
//
// Threads: opened by the microphone feeder before it is shared; IsInUse and
// Write may then come from the feeder and the receiver's reader threads.
class VirtualMicro {
 public:
  static constexpr DWORD kInUseCode = 0xAD0006;
  static constexpr DWORD kWriteCode = 0xAD0000;
  // One block: 1024 stereo samples of 16 bits.
  static constexpr DWORD kBlockBytes = 4096;

  VirtualMicro() = default;
  ~VirtualMicro();
  VirtualMicro(const VirtualMicro&) = delete;
  VirtualMicro& operator=(const VirtualMicro&) = delete;

  // One attempt to open the device (read and write, no sharing).
  bool Open();
  bool IsOpen() const { return mDevice != INVALID_HANDLE_VALUE; }
  // An application uses the microphone; false when closed or on failure.
  bool IsInUse();
  // Writes one kBlockBytes block; sets mWritten on success.
  bool Write(const void* block);

  HANDLE mDevice = INVALID_HANDLE_VALUE;
  std::atomic<bool> mWritten{false};
};

#endif  // ENGINE_DEVICES_VIRTUAL_MICRO_H_
