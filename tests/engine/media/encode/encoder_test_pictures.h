// I420 test pictures for the encoder tests.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "engine/media/yuv_frame.h"

// A smooth gradient with a bright square that moves a few pixels per picture:
// gentle motion, so only the key interval makes key pictures.
inline std::vector<uint8_t> MovingSquarePicture(int width, int height, int index) {
  std::vector<uint8_t> pic(I420Size(width, height));
  uint8_t* y = pic.data();
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      y[row * width + col] = static_cast<uint8_t>(40 + (row + col) * 100 / (width + height));
    }
  }
  const int side = height / 4;
  const int left = (index * 4) % (width - side);
  const int top = height / 3;
  for (int row = top; row < top + side; ++row) {
    for (int col = left; col < left + side; ++col) y[row * width + col] = 220;
  }
  const int cw = I420ChromaWidth(width);
  const int ch = I420ChromaHeight(height);
  uint8_t* u = y + width * height;
  uint8_t* v = u + cw * ch;
  for (int i = 0; i < cw * ch; ++i) {
    u[i] = 110;
    v[i] = 150;
  }
  return pic;
}

// Every sample random: as hard to compress as a picture gets.
inline std::vector<uint8_t> NoisePicture(int width, int height, uint32_t seed) {
  std::vector<uint8_t> pic(I420Size(width, height));
  std::mt19937 rng(seed);
  for (uint8_t& b : pic) b = static_cast<uint8_t>(rng());
  return pic;
}

// Flat squares of random grey, block x block pixels, shifted two pixels per
// picture: detailed enough that a key picture at the best quantiser is far
// larger than the rate allows, yet compressible at the coarse end of the range.
inline std::vector<uint8_t> BlockPicture(int width, int height, int block, int index) {
  std::vector<uint8_t> pic(I420Size(width, height), 128);
  std::mt19937 rng(1234);
  for (int by = 0; by < height / block; ++by) {
    for (int bx = 0; bx < width / block; ++bx) {
      const auto v = static_cast<uint8_t>(rng());
      for (int y = 0; y < block; ++y) {
        for (int x = 0; x < block; ++x) {
          pic[(by * block + y) * width + (bx * block + x + index * 2) % width] = v;
        }
      }
    }
  }
  return pic;
}
