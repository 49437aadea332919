#include "engine/media/faac_api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(FaacApi, OpenReportsFrameSizeAndConfigurationRoundTrips) {
  unsigned long inputSamples = 0;
  unsigned long maxOutput = 0;
  faacEncHandle h = faacEncOpen(48000, 2, &inputSamples, &maxOutput);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(inputSamples, 2048u);
  EXPECT_GE(maxOutput, 1536u);

  faacEncConfigurationPtr config = faacEncGetCurrentConfiguration(h);
  ASSERT_NE(config, nullptr);
  config->aacObjectType = LOW;
  config->allowMidside = 0;
  config->useLfe = 0;
  config->bitRate = 48000;
  config->bandWidth = 32000;
  config->outputFormat = 1;
  config->inputFormat = FAAC_INPUT_16BIT;
  EXPECT_EQ(faacEncSetConfiguration(h, config), 1);
  EXPECT_EQ(faacEncGetCurrentConfiguration(h)->bitRate, 48000u);

  // A tone: after the encoder's delay every call gives one ADTS frame.
  std::vector<int16_t> pcm(inputSamples);
  std::vector<unsigned char> out(maxOutput);
  int frames = 0;
  for (int call = 0; call < 20; ++call) {
    for (unsigned long i = 0; i < inputSamples; ++i) {
      const double t = static_cast<double>(call * 1024 + i / 2) / 48000.0;
      pcm[i] = static_cast<int16_t>(12000 * std::sin(2 * 3.14159265 * 1000 * t));
    }
    const int n = faacEncEncode(h, reinterpret_cast<int32_t*>(pcm.data()),
                                static_cast<unsigned int>(inputSamples), out.data(),
                                static_cast<unsigned int>(out.size()));
    ASSERT_GE(n, 0);
    if (n > 0) {
      ++frames;
      EXPECT_EQ(out[0], 0xFF);
      EXPECT_EQ(out[1] & 0xF0, 0xF0);
    }
  }
  EXPECT_GE(frames, 16);
  EXPECT_EQ(faacEncClose(h), 0);
}

// Limits of the layer: channel counts an ADTS header cannot describe (0, 7,
// 9), rates it cannot name, other object types and input formats.
TEST(FaacApi, LayerRefusesWhatItCannotEncode) {
  unsigned long inputSamples = 0;
  unsigned long maxOutput = 0;
  for (unsigned channels : {0u, 7u, 9u}) {
    EXPECT_EQ(faacEncOpen(48000, channels, &inputSamples, &maxOutput), nullptr) << channels;
  }
  for (unsigned long rate : {0ul, 22000ul, 192000ul}) {
    EXPECT_EQ(faacEncOpen(rate, 2, &inputSamples, &maxOutput), nullptr) << rate;
  }

  faacEncHandle h = faacEncOpen(44100, 1, &inputSamples, &maxOutput);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(inputSamples, 1024u);
  faacEncConfiguration config = *faacEncGetCurrentConfiguration(h);
  config.aacObjectType = MAIN;
  EXPECT_EQ(faacEncSetConfiguration(h, &config), 0);
  config.aacObjectType = LOW;
  config.inputFormat = FAAC_INPUT_FLOAT;
  EXPECT_EQ(faacEncSetConfiguration(h, &config), 0);
  EXPECT_EQ(faacEncGetCurrentConfiguration(h)->aacObjectType, static_cast<unsigned>(LOW));
  EXPECT_EQ(faacEncGetCurrentConfiguration(h)->inputFormat, static_cast<unsigned>(FAAC_INPUT_16BIT));
  faacEncClose(h);
}

// Calls with no samples give the frames the encoder still holds, the short
// last block included, then 0 for good; a block after that is refused. Raw
// output (outputFormat 0) has no ADTS header.
TEST(FaacApi, DrainGivesTheHeldFramesThenNothing) {
  unsigned long inputSamples = 0;
  unsigned long maxOutput = 0;
  faacEncHandle h = faacEncOpen(48000, 2, &inputSamples, &maxOutput);
  ASSERT_NE(h, nullptr);
  faacEncConfiguration config = *faacEncGetCurrentConfiguration(h);
  config.outputFormat = 0;
  ASSERT_EQ(faacEncSetConfiguration(h, &config), 1);

  std::vector<int16_t> pcm(inputSamples);
  for (unsigned long i = 0; i < inputSamples; ++i) {
    pcm[i] = static_cast<int16_t>(8000 * std::sin(2 * 3.14159265 * 440 * (i / 2) / 48000.0));
  }
  std::vector<unsigned char> out(maxOutput);
  auto encode = [&](unsigned int samples) {
    return faacEncEncode(h, reinterpret_cast<int32_t*>(pcm.data()), samples, out.data(),
                         static_cast<unsigned int>(out.size()));
  };
  int frames = 0;
  for (int call = 0; call < 5; ++call) {
    const int n = encode(static_cast<unsigned int>(inputSamples));
    ASSERT_GE(n, 0);
    if (n > 0) {
      ++frames;
      EXPECT_FALSE(out[0] == 0xFF && (out[1] & 0xF0) == 0xF0) << "raw frames carry no ADTS header";
    }
  }
  EXPECT_EQ(encode(200), 0);  // a partial block waits
  int drained = 0;
  for (int call = 0; call < 10; ++call) {
    const int n = encode(0);
    ASSERT_GE(n, 0);
    if (n == 0) break;
    ++drained;
  }
  // Five whole blocks and the short one: six frames, some of them only now.
  EXPECT_EQ(frames + drained, 6 + 1) << "the encoder's priming frame comes out too";
  EXPECT_EQ(encode(0), 0);
  EXPECT_EQ(encode(static_cast<unsigned int>(inputSamples)), -1);
  faacEncClose(h);
}
