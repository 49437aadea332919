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

#if !(defined(VZ_WITH_FAAC) && VZ_WITH_FAAC)
// Limits of the layer over fdk-aac.
TEST(FaacApi, LayerRefusesWhatItCannotEncode) {
  unsigned long inputSamples = 0;
  unsigned long maxOutput = 0;
  EXPECT_EQ(faacEncOpen(48000, 9, &inputSamples, &maxOutput), nullptr);
  EXPECT_EQ(faacEncOpen(48000, 0, &inputSamples, &maxOutput), nullptr);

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
#endif
