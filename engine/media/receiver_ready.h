#ifndef ENGINE_MEDIA_RECEIVER_READY_H_
#define ENGINE_MEDIA_RECEIVER_READY_H_

#include <winsock2.h>  // before windows.h, as every engine header does
#include <windows.h>

#include <mutex>

// The receiver's answer to the first picture of a run. The session arms it
// before TYPE_MIRROR_START goes out (so an early answer is not lost) and
// waits on it; the receiver session (TYPE_VIDEO_PARAM, TYPE_TV_LOCKED) and
// the dongle window (HID_VIDEO_PARAM) call Set from their reader threads.
//
// One event lives as long as the process; "no wait in progress" is a flag,
// not a closed handle, so a reader can never set a handle another thread has
// just closed.
class ReceiverReadyEvent {
 public:
  ReceiverReadyEvent();
  ~ReceiverReadyEvent();
  ReceiverReadyEvent(const ReceiverReadyEvent&) = delete;
  ReceiverReadyEvent& operator=(const ReceiverReadyEvent&) = delete;

  // Signals the wait in progress; does nothing when none is.
  void Set();
  // Starts a wait: clears any earlier answer.
  void Arm();
  // Ends the wait; later Set calls do nothing.
  void Disarm();
  bool IsArmed() const;

  enum WaitResult { kReady, kTimedOut, kStopped };
  // Waits up to timeoutMs for Set, or for stopEvent (may be null).
  WaitResult Wait(int timeoutMs, HANDLE stopEvent);

 private:
  mutable std::mutex mLock;
  bool mArmed = false;
  HANDLE mEvent;  // manual reset; reset by Arm
};

extern ReceiverReadyEvent g_receiverReadyEvent;

#endif  // ENGINE_MEDIA_RECEIVER_READY_H_
