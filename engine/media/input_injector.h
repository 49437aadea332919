// The receiver's touches, presses and keys replayed on this PC: Windows
// touch injection with up to ten contacts where the system has it, mouse
// events otherwise, and the receiver's remote-control keys.
//
// Threads: the network receive thread and the dongle reader thread may both
// call in; one lock keeps the contact table and the mouse state whole.
#ifndef ENGINE_MEDIA_INPUT_INJECTOR_H_
#define ENGINE_MEDIA_INPUT_INJECTOR_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "engine/media/input_system.h"
#include "engine/media/touch_contacts.h"
#include "engine/media/touch_point_map.h"
#include "engine/net/touch_filter.h"

class InputInjector {
 public:
  // Receiver event types (a long press becomes the right click before it
  // gets here).
  static constexpr int kDown = TouchFilter::kDown;
  static constexpr int kMove = TouchFilter::kMove;
  static constexpr int kUp = TouchFilter::kUp;
  static constexpr int kRightClick = TouchFilter::kRightClick;

  enum Mode : int { kUndecided = 0, kTouch = 1, kMouse = -1 };

  using GeometryFn = std::function<InjectionGeometry()>;
  using TickFn = std::function<uint32_t()>;

  // tick: milliseconds (GetTickCount when empty).
  InputInjector(InputSystem& system, GeometryFn geometry, TickFn tick = TickFn());

  // Decides between touch and mouse (program start). A later SimulateInput
  // decides by itself when this never ran.
  void InitTouchInjection();
  // One receiver event; idAndSize: contact id in the low 32 bits, contact
  // size in the high ones. The fourth argument carries nothing here.
  void SimulateInput(int type, int x, int y, uint32_t unused, uint64_t idAndSize);
  void SimulateTouch(int type, int x, int y, uint32_t id, uint32_t size);
  void SimulateMouse(int type, int x, int y, uint32_t id);
  // 61275 page up, 61276 page down, 61278 escape; other codes are ignored.
  void SimulateKey(uint32_t code);

  int GetMode() const { return mMode.load(); }

 private:
  void TouchLocked(int type, int x, int y, uint32_t id, uint32_t size);
  void MouseLocked(int type, int x, int y, uint32_t id);
  void InjectFrame();
  // An absolute move to p with the given button flags in the same event.
  void PointerInput(uint32_t buttons, const MappedPoint& p);

  InputSystem& mSystem;
  GeometryFn mGeometry;
  TickFn mTick;
  std::mutex mLock;
  std::atomic<int> mMode{kUndecided};
  bool mInitTried = false;
  TouchContacts mContacts;
  // Mouse state for the double-tap rule.
  bool mHaveLast = false;
  int mLastX = 0;
  int mLastY = 0;
  uint32_t mLastTick = 0;
  int mLastType = 0;
  int mTypeBeforeLast = 0;
  bool mButtonDown = false;  // a left press was sent and not yet released
};

// --- the program's injector: the system's input, the casting session's
// geometry ---

// The DP geometry the dongle reported (HID_CONNECTION_STATE).
void SetDpResolution(const DpResolution& resolution);
DpResolution GetDpResolution();
// DP mode: receiver touches go to the extended screen (true) or the desktop;
// set when the dongle's projection starts.
extern std::atomic<bool> g_dpExtendTouch;

// The geometry of the running casting session and this PC's screens.
InjectionGeometry SessionInjectionGeometry();
InputInjector& ProgramInputInjector();

void InitTouchInjection();
void SimulateInput(int type, int x, int y, uint32_t unused, uint64_t idAndSize);
void SimulateKey(uint32_t code);

#endif  // ENGINE_MEDIA_INPUT_INJECTOR_H_
