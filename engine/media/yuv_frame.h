#ifndef ENGINE_MEDIA_YUV_FRAME_H_
#define ENGINE_MEDIA_YUV_FRAME_H_

#include <cstddef>
#include <cstdint>

// One picture on its way from the capture to the encoder. For I420 the data
// holds the Y plane, then U, then V; chroma planes are ((w+1)/2) x ((h+1)/2)
// so odd sizes never overlap rows.
struct YuvFrame {
  int32_t width = 0;
  int32_t height = 0;
  uint8_t* data = nullptr;  // not owned
};

inline int I420ChromaWidth(int width) { return (width + 1) / 2; }
inline int I420ChromaHeight(int height) { return (height + 1) / 2; }

// Bytes of one I420 picture of the given size.
inline size_t I420Size(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<size_t>(width) * height +
         2 * static_cast<size_t>(I420ChromaWidth(width)) * I420ChromaHeight(height);
}

#endif  // ENGINE_MEDIA_YUV_FRAME_H_
