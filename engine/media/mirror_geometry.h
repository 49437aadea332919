#ifndef ENGINE_MEDIA_MIRROR_GEOMETRY_H_
#define ENGINE_MEDIA_MIRROR_GEOMETRY_H_

#include <cstdint>

// Sizes and points of the reverse-stream window: pure arithmetic, shared by
// the decoder thread (which scales to the picture size) and the window
// (which shows it and maps input back to the receiver's screen).

struct MirrorSize {
  int width = 0;
  int height = 0;
};

// Smallest and largest side of a shown picture; a stream of an extreme
// aspect ratio must still give a picture the renderer and scaler accept.
constexpr int kMirrorPictureMinSide = 2;
constexpr int kMirrorPictureMaxSide = 16384;

// The size the receiver's stream (streamWidth x streamHeight) is shown at on
// a screen of screenWidth x screenHeight: landscape pictures take three
// quarters of the screen width, portrait ones 11/12 of its height (7/8 below
// 960 lines); both sides even. {0, 0} for a non-positive stream or screen.
MirrorSize ComputeMirrorPictureSize(int streamWidth, int streamHeight, int screenWidth,
                                    int screenHeight);

// Everything needed to map a point in the window to the receiver's screen.
struct MirrorMapping {
  int pictureWidth = 0;   // size the stream is shown at
  int pictureHeight = 0;
  float scaleX = 0;       // stream width / picture width
  float scaleY = 0;
  int destWidth = 0;      // where the picture is drawn in the window
  int destHeight = 0;
};

MirrorMapping MakeMirrorMapping(MirrorSize stream, MirrorSize picture);

struct MirrorPoint {
  uint32_t x = 0;
  uint32_t y = 0;
};

// A mouse point of the window in the receiver's pixels. Points outside the
// drawn picture (the mouse is captured while a button is down) are clamped to
// its edge. False when nothing is drawn (zero destination).
bool MapMousePoint(const MirrorMapping& m, int windowX, int windowY, MirrorPoint* out);
// A touch point given as fractions 0..1 of the window, clamped to that range.
bool MapFingerPoint(const MirrorMapping& m, float fx, float fy, MirrorPoint* out);

#endif  // ENGINE_MEDIA_MIRROR_GEOMETRY_H_
