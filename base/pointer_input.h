// The pointer input and touch injection of Windows 8 and later: messages,
// records and constants, as the system documents them. The program builds
// for Windows 7, whose headers leave them out; it reaches the functions only
// through run-time lookup (ui/core/touch_input_api, the casting engine's
// user32 input system), so on Windows 7 they are simply absent.
#pragma once

#include <windows.h>

#include <cstddef>

#if _WIN32_WINNT < 0x0602

#define WM_POINTERUPDATE 0x0245
#define WM_POINTERDOWN 0x0246
#define WM_POINTERUP 0x0247
#define WM_POINTERENTER 0x0249
#define WM_POINTERLEAVE 0x024A
#define WM_POINTERCAPTURECHANGED 0x024C

#define POINTER_MESSAGE_FLAG_PRIMARY 0x00002000
#define GET_POINTERID_WPARAM(wParam) (LOWORD(wParam))
#define IS_POINTER_PRIMARY_WPARAM(wParam) \
  ((static_cast<DWORD>(HIWORD(wParam)) & POINTER_MESSAGE_FLAG_PRIMARY) == POINTER_MESSAGE_FLAG_PRIMARY)

enum tagPOINTER_INPUT_TYPE { PT_POINTER = 1, PT_TOUCH = 2, PT_PEN = 3, PT_MOUSE = 4, PT_TOUCHPAD = 5 };
typedef DWORD POINTER_INPUT_TYPE;

typedef UINT32 POINTER_FLAGS;
#define POINTER_FLAG_NONE 0x00000000
#define POINTER_FLAG_NEW 0x00000001
#define POINTER_FLAG_INRANGE 0x00000002
#define POINTER_FLAG_INCONTACT 0x00000004
#define POINTER_FLAG_PRIMARY 0x00002000
#define POINTER_FLAG_DOWN 0x00010000
#define POINTER_FLAG_UPDATE 0x00020000
#define POINTER_FLAG_UP 0x00040000

typedef enum tagPOINTER_BUTTON_CHANGE_TYPE {
  POINTER_CHANGE_NONE,
  POINTER_CHANGE_FIRSTBUTTON_DOWN,
  POINTER_CHANGE_FIRSTBUTTON_UP,
  POINTER_CHANGE_SECONDBUTTON_DOWN,
  POINTER_CHANGE_SECONDBUTTON_UP,
  POINTER_CHANGE_THIRDBUTTON_DOWN,
  POINTER_CHANGE_THIRDBUTTON_UP,
  POINTER_CHANGE_FOURTHBUTTON_DOWN,
  POINTER_CHANGE_FOURTHBUTTON_UP,
  POINTER_CHANGE_FIFTHBUTTON_DOWN,
  POINTER_CHANGE_FIFTHBUTTON_UP,
} POINTER_BUTTON_CHANGE_TYPE;

typedef struct tagPOINTER_INFO {
  POINTER_INPUT_TYPE pointerType;
  UINT32 pointerId;
  UINT32 frameId;
  POINTER_FLAGS pointerFlags;
  HANDLE sourceDevice;
  HWND hwndTarget;
  POINT ptPixelLocation;
  POINT ptHimetricLocation;
  POINT ptPixelLocationRaw;
  POINT ptHimetricLocationRaw;
  DWORD dwTime;
  UINT32 historyCount;
  INT32 InputData;
  DWORD dwKeyStates;
  UINT64 PerformanceCount;
  POINTER_BUTTON_CHANGE_TYPE ButtonChangeType;
} POINTER_INFO;

typedef UINT32 TOUCH_FLAGS;
#define TOUCH_FLAG_NONE 0x00000000
typedef UINT32 TOUCH_MASK;
#define TOUCH_MASK_NONE 0x00000000
#define TOUCH_MASK_CONTACTAREA 0x00000001
#define TOUCH_MASK_ORIENTATION 0x00000002
#define TOUCH_MASK_PRESSURE 0x00000004

typedef struct tagPOINTER_TOUCH_INFO {
  POINTER_INFO pointerInfo;
  TOUCH_FLAGS touchFlags;
  TOUCH_MASK touchMask;
  RECT rcContact;
  RECT rcContactRaw;
  UINT32 orientation;
  UINT32 pressure;
} POINTER_TOUCH_INFO;

typedef UINT32 PEN_FLAGS;
typedef UINT32 PEN_MASK;
typedef struct tagPOINTER_PEN_INFO {
  POINTER_INFO pointerInfo;
  PEN_FLAGS penFlags;
  PEN_MASK penMask;
  UINT32 pressure;
  UINT32 rotation;
  INT32 tiltX;
  INT32 tiltY;
} POINTER_PEN_INFO;

#define TOUCH_FEEDBACK_DEFAULT 0x1
#define TOUCH_FEEDBACK_INDIRECT 0x2
#define TOUCH_FEEDBACK_NONE 0x3

#endif  // _WIN32_WINNT < 0x0602

// The records cross into user32 as they lie in memory: the system's layout
// in the 32-bit and the 64-bit build.
static_assert(sizeof(POINTER_INFO) == (sizeof(void*) == 8 ? 96 : 88), "POINTER_INFO layout");
static_assert(offsetof(POINTER_INFO, PerformanceCount) == (sizeof(void*) == 8 ? 80 : 72), "POINTER_INFO layout");
static_assert(sizeof(POINTER_TOUCH_INFO) == (sizeof(void*) == 8 ? 144 : 136), "POINTER_TOUCH_INFO layout");
static_assert(offsetof(POINTER_TOUCH_INFO, rcContact) == (sizeof(void*) == 8 ? 104 : 96),
              "POINTER_TOUCH_INFO layout");
static_assert(sizeof(POINTER_PEN_INFO) == (sizeof(void*) == 8 ? 120 : 112), "POINTER_PEN_INFO layout");
