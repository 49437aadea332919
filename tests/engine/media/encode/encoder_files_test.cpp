// Streams of the casting encoder for the native decoder check
// (check_h264_streams.py): Annex B files with the I420 pictures they were
// made from.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/media/h264_encoder.h"
#include "tests/engine/media/encode/encoder_test_pictures.h"

namespace {

std::string ArtifactPath(const std::string& name) {
  const char* dir = std::getenv("VZ_TEST_ARTIFACTS");
  if (!dir || !*dir) return {};
  std::string path = dir;
  if (path[0] == '/') path = "Z:" + path;  // a Unix path seen through Wine
  return path + "/" + name;
}

class OutFile {
 public:
  explicit OutFile(const std::string& path)
      : mFile(path.empty() ? nullptr : std::fopen(path.c_str(), "wb")) {}
  ~OutFile() {
    if (mFile) std::fclose(mFile);
  }
  void Write(const uint8_t* data, size_t size) {
    if (mFile) std::fwrite(data, 1, size, mFile);
  }

 private:
  FILE* mFile;
};

}  // namespace

// Named <width>x<height>_<fps>_<pictures>: the check reads the expectations
// from the name.
TEST(H264EncoderFiles, StreamsForTheNativeDecoder) {
  struct Case {
    int width, height, fps, pictures;
  };
  const Case cases[] = {{640, 360, 10, 35}, {802, 602, 15, 32}};
  for (const Case& c : cases) {
    const std::string stem = std::to_string(c.width) + "x" + std::to_string(c.height) + "_" +
                             std::to_string(c.fps) + "_" + std::to_string(c.pictures);
    SCOPED_TRACE(stem);
    OutFile stream(ArtifactPath("cast_" + stem + ".h264"));
    OutFile source(ArtifactPath("cast_" + stem + ".yuv"));
    H264Encoder encoder;
    ASSERT_EQ(encoder.Open(c.width, c.height, c.fps), 0);
    for (int i = 0; i < c.pictures; ++i) {
      const std::vector<uint8_t> pic = MovingSquarePicture(c.width, c.height, i);
      int32_t size = 0;
      const uint8_t* out = encoder.Encode(pic.data(), &size);
      ASSERT_NE(out, nullptr) << "picture " << i;
      ASSERT_GT(size, 0);
      stream.Write(out, static_cast<size_t>(size));
      source.Write(pic.data(), pic.size());
    }
  }
}
