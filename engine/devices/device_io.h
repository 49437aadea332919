#ifndef ENGINE_DEVICES_DEVICE_IO_H_
#define ENGINE_DEVICES_DEVICE_IO_H_

#include <windows.h>

// Opening the program's driver devices and sending them control codes,
// behind one seam: the drivers (virtual monitor, camera, microphone) exist
// only where they were installed, never under Wine. Any thread.
class DeviceIo {
 public:
  virtual ~DeviceIo() = default;
  // Member `member` of a device interface class, opened for reading and
  // writing, shared; INVALID_HANDLE_VALUE when absent or on failure.
  virtual HANDLE OpenInterface(const GUID& interfaceClass, DWORD member) = 0;
  // A device by path ("\\.\Name"); INVALID_HANDLE_VALUE on failure, with
  // the system error in GetLastError.
  virtual HANDLE OpenPath(const wchar_t* path, DWORD access, DWORD share) = 0;
  // DeviceIoControl without overlap.
  virtual BOOL Control(HANDLE device, DWORD code, const void* in, DWORD inSize,
                       void* out, DWORD outSize, DWORD* returned) = 0;
  virtual void Close(HANDLE device) = 0;
};

// SetupAPI, CreateFileW and DeviceIoControl.
DeviceIo& SystemDeviceIo();

// The seam the device code uses: the system's unless a test replaced it.
DeviceIo& CurrentDeviceIo();

// A control code that answers one byte: true when the device is open, the
// call succeeds and the byte is not 0.
bool QueryDeviceFlag(HANDLE device, DWORD code);

// Replaces the device I/O for the lifetime of the object (tests).
class ScopedDeviceIo {
 public:
  explicit ScopedDeviceIo(DeviceIo* io);
  ~ScopedDeviceIo();
  ScopedDeviceIo(const ScopedDeviceIo&) = delete;
  ScopedDeviceIo& operator=(const ScopedDeviceIo&) = delete;

 private:
  DeviceIo* mPrevious;
};

#endif  // ENGINE_DEVICES_DEVICE_IO_H_
