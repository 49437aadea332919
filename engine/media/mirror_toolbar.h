#ifndef ENGINE_MEDIA_MIRROR_TOOLBAR_H_
#define ENGINE_MEDIA_MIRROR_TOOLBAR_H_

#include <winsock2.h>  // before windows.h, as every engine header does
#include <windows.h>

#include <atomic>
#include <cstdint>

class IconButton;

// The toolbar at the right edge of the reverse-stream window: the
// receiver's home and back keys, its annotation mode on and off, clearing
// the annotations, and folding to one button that can be dragged up and
// down. A dialog (164 of the program) created and run on the window's
// display thread as a pop-up the window owns, placed over the window's
// client area and shaped by a region to its buttons. Not a child: the
// window's renderer paints over its children, and layered child windows
// exist only from Windows 8 on (Wine draws them black at the screen's
// corner). An owned pop-up stays above its owner, is no window of its own
// on the taskbar and never takes the activation.

// Resource ids of the program the toolbar uses.
constexpr int kIdMirrorToolbarDialog = 164;
constexpr int kIdButtonCollapse = 1045;
constexpr int kIdButtonHome = 1046;
constexpr int kIdButtonBack = 1047;
constexpr int kIdButtonAnnotateOn = 1048;
constexpr int kIdButtonClear = 1049;
constexpr int kIdButtonAnnotateOff = 1050;
constexpr int kIdButtonExpand = 1051;
// PNG images 1045-1058 (pairs of normal and hover pictures).
constexpr int kIdFirstToolbarImage = 1045;
constexpr int kIdLastToolbarImage = 1058;

// The home key's code in TYPE_KEY_EVENT.
constexpr uint32_t kReceiverHomeKey = 63236;
// How long the expand button must be held before it drags the toolbar.
constexpr DWORD kToolbarDragDelayMs = 500;

// 1 while the receiver's annotation mode is on; read by the display thread.
extern std::atomic<int> g_annotationMode;
// The toolbar dialog while it exists.
extern std::atomic<HWND> g_mirrorToolbar;

// Sends TYPE_ANNOTATION with the flag over the active link, remembers it and
// has the annotate buttons repainted (posted: any thread may call this).
void SetAnnotationMode(int flag);
// Forgets the annotation mode without telling the receiver (it was switched
// off on the receiver's side already).
void ForgetAnnotationMode();

// Creates the toolbar owned by parent (collapsed, hidden) on the calling
// thread, which must pump its messages; null on failure (logged).
HWND CreateMirrorToolbar(HWND parent);
// Destroys it (on the thread that created it).
void DestroyMirrorToolbar();
// Places the toolbar at its owner's right edge, centred vertically, and
// shapes it to its visible buttons.
void LayoutMirrorToolbar();
// Places it again where it was in its owner's client area (at the right
// edge, at the height it was dragged to), after the owner moved or was
// resized. Does nothing on another thread than the toolbar's.
void FollowMirrorToolbarOwner();
// Shows the toolbar while this PC presents and its owner is shown and not
// minimised; hides it otherwise.
void ShowMirrorToolbar(bool presenter);
// The dialog procedure.
INT_PTR CALLBACK MirrorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Whether the toolbar is expanded (all buttons) rather than folded.
bool MirrorToolbarExpanded();
// The button record of a control id (1045-1051), null for other ids.
IconButton* MirrorToolbarButton(int id);

// --- for tests ---
// DPI used for the toolbar's scale (0: the screen's, read once).
void SetMirrorToolbarDpi(int dpi);
// Millisecond clock of the drag rule (null: GetTickCount).
void SetMirrorToolbarClock(DWORD (*clock)());

#endif  // ENGINE_MEDIA_MIRROR_TOOLBAR_H_
