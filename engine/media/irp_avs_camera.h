#ifndef ENGINE_MEDIA_IRP_AVS_CAMERA_H_
#define ENGINE_MEDIA_IRP_AVS_CAMERA_H_

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/media/image_display.h"

// The virtual camera's control device ("\\.\ZADECameraIrp") as the display
// of the receiver's decoded camera stream: each picture is set in a 16:9
// frame (black bars left and right, or above and below for wider pictures),
// scaled to the size the driver asks for and written with a 16-byte header.
// Also writes black pictures while no stream is wanted. Calls go through
// CurrentDeviceIo().
//
// Threads: Display on the camera decoder's thread, PushBlackFrame from the
// camera feeder and the receiver's reader; one lock serialises them, so a
// black picture never mixes with a streamed one.
class IRPAVSCamera : public ImageDisplay {
 public:
  static constexpr DWORD kFirstSizeCode = 0xAC0009;
  static constexpr DWORD kCurrentSizeCode = 0xAC0006;
  static constexpr DWORD kWriteCode = 0xAC0010;
  static constexpr DWORD kInUseCode = 0xAC000E;
  static constexpr size_t kHeaderBytes = 16;
  // The driver refuses pictures while no application renders them; this
  // system error (ERROR_GRAPHICS_INVALID_VIDEO_PRESENT_SOURCE) says so.
  static constexpr DWORD kErrorNoPresentSource = 0xC0262304;

  // The driver's picture size record.
  struct DriverFrame {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t word2 = 0;
    uint32_t word3 = 0;
  };
  static_assert(sizeof(DriverFrame) == 16, "the driver answers 16 bytes");
  static_assert(offsetof(DriverFrame, height) == 4 && offsetof(DriverFrame, word2) == 8 &&
                    offsetof(DriverFrame, word3) == 12,
                "the driver's record layout");

  IRPAVSCamera() = default;
  ~IRPAVSCamera() override;
  IRPAVSCamera(const IRPAVSCamera&) = delete;
  IRPAVSCamera& operator=(const IRPAVSCamera&) = delete;

  // One attempt to open the device (read and write, no sharing).
  bool Open();
  bool IsOpen() const;
  // Asks the first picture size and makes the write buffer for it.
  bool QueryFirstSize();
  // An application uses the camera; false when closed or on failure.
  bool IsInUse();

  // ImageDisplay, in its order.
  void Stop() override {}
  // 0 written (also for a write failure other than the one below), 1 the
  // driver has no application to show it to, 2 device not open, 3 no write
  // buffer, -1 no picture or no usable driver size.
  int Display(int reserved, const uint8_t* picture, int width, int height, int size) override;
  int GetWidth() override;
  int GetHeight() override;
  // A black picture (Y 16, U and V 128) at the driver's size; results as
  // Display.
  int PushBlackFrame() override;

  bool IsStreaming() const;
  DriverFrame CurrentDriverFrame() const;

 private:
  // Asks the driver's current size; false (and the size kept) when it does
  // not answer.
  bool QueryCurrentSizeLocked();
  // Room for the header and an I420 picture of the driver's size.
  bool FitBufferLocked();
  int WriteLocked();

  mutable std::mutex mLock;
  HANDLE mDevice = INVALID_HANDLE_VALUE;
  DriverFrame mDriverFrame;
  std::vector<uint8_t> mFrame;  // header, then the I420 picture
  int32_t mFrameBytes = 0;      // bytes of mFrame in use
  bool mStreaming = false;
  std::vector<uint8_t> mBoxed;  // the picture in its 16:9 frame
};

// Bytes of an I420 picture with (w + 1) / 2 chroma strides.
int32_t I420PictureBytes(int32_t width, int32_t height);

#endif  // ENGINE_MEDIA_IRP_AVS_CAMERA_H_
