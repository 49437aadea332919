// The audio stand-in's own answers, as the interfaces' documentation gives
// them: what the loopback capture's tests rely on it to do.
#include <windows.h>
#include <audioclient.h>
#include <mmreg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tests/engine/media/loopback/standin_session.h"
#include "tests/platform/audio_standin/standin_signal.h"

using Microsoft::WRL::ComPtr;

namespace {

const GUID kSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

ComPtr<IAudioClient> NewClient(IMMDevice* device) {
  ComPtr<IAudioClient> client;
  device->Activate(__uuidof(IAudioClient), CLSCTX_INPROC_SERVER, nullptr,
                   reinterpret_cast<void**>(client.GetAddressOf()));
  return client;
}

WAVEFORMATEX Plain(WORD tag, WORD channels, DWORD rate, WORD bits) {
  WAVEFORMATEX f{};
  f.wFormatTag = tag;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = f.nBlockAlign * rate;
  return f;
}

constexpr DWORD kLoopback = AUDCLNT_STREAMFLAGS_LOOPBACK;
constexpr DWORD kEvents = AUDCLNT_STREAMFLAGS_LOOPBACK | AUDCLNT_STREAMFLAGS_EVENTCALLBACK;

}  // namespace

// The mix format, the formats a shared loopback stream takes (the engine
// converts sample types, not rates or channel counts), and the order of
// calls a client must keep.
TEST(AudioStandIn, ClientAnswersAsDocumented) {
  test::StandInSession standIn(test::StandInConfig{});
  ComPtr<IMMDevice> speakers = standIn.Endpoint(L"Speakers");
  ASSERT_TRUE(speakers);

  WAVEFORMATEX* mix = nullptr;
  ASSERT_EQ(NewClient(speakers.Get())->GetMixFormat(&mix), S_OK);
  ASSERT_EQ(mix->wFormatTag, WAVE_FORMAT_EXTENSIBLE);
  const auto* ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(mix);
  EXPECT_EQ(mix->nSamplesPerSec, 48000u);
  EXPECT_EQ(mix->nChannels, 2u);
  EXPECT_EQ(mix->wBitsPerSample, 32u);
  EXPECT_EQ(ext->Samples.wValidBitsPerSample, 32u);
  EXPECT_EQ(ext->dwChannelMask, static_cast<DWORD>(SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT));
  EXPECT_TRUE(IsEqualGUID(ext->SubFormat, kSubtypeFloat));

  const struct {
    const char* what;
    WAVEFORMATEX format;
    HRESULT expect;
  } formats[] = {
      {"float", Plain(WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32), S_OK},
      {"16-bit", Plain(WAVE_FORMAT_PCM, 2, 48000, 16), S_OK},
      {"24-bit", Plain(WAVE_FORMAT_PCM, 2, 48000, 24), AUDCLNT_E_UNSUPPORTED_FORMAT},
      {"44.1 kHz", Plain(WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 32), AUDCLNT_E_UNSUPPORTED_FORMAT},
      {"mono", Plain(WAVE_FORMAT_PCM, 1, 48000, 16), AUDCLNT_E_UNSUPPORTED_FORMAT},
  };
  for (const auto& c : formats) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(NewClient(speakers.Get())->Initialize(AUDCLNT_SHAREMODE_SHARED, kLoopback, 10000000, 0,
                                                   &c.format, nullptr),
              c.expect);
  }
  EXPECT_EQ(NewClient(speakers.Get())->Initialize(AUDCLNT_SHAREMODE_SHARED, kLoopback, 10000000, 0, mix,
                                                 nullptr),
            S_OK)
      << "the mix format itself";

  auto client = NewClient(speakers.Get());
  ComPtr<IAudioCaptureClient> capture;
  UINT32 frames = 0;
  EXPECT_EQ(client->GetService(IID_PPV_ARGS(&capture)), AUDCLNT_E_NOT_INITIALIZED);
  EXPECT_EQ(client->GetBufferSize(&frames), AUDCLNT_E_NOT_INITIALIZED);
  ASSERT_EQ(client->Initialize(AUDCLNT_SHAREMODE_SHARED, kEvents, 50000000, 0, mix, nullptr), S_OK);
  EXPECT_EQ(client->Initialize(AUDCLNT_SHAREMODE_SHARED, kEvents, 50000000, 0, mix, nullptr),
            AUDCLNT_E_ALREADY_INITIALIZED);
  ASSERT_EQ(client->GetBufferSize(&frames), S_OK);
  EXPECT_EQ(frames, 240000u) << "5 s at 48 kHz";
  EXPECT_EQ(client->Start(), AUDCLNT_E_EVENTHANDLE_NOT_SET);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_EQ(client->SetEventHandle(event), S_OK);
  EXPECT_EQ(client->Start(), S_OK);
  EXPECT_EQ(client->Start(), AUDCLNT_E_NOT_STOPPED);
  EXPECT_EQ(client->Stop(), S_OK);
  EXPECT_EQ(client->Stop(), S_FALSE);

  auto polled = NewClient(speakers.Get());
  ASSERT_EQ(polled->Initialize(AUDCLNT_SHAREMODE_SHARED, kLoopback, 10000000, 0, mix, nullptr), S_OK);
  EXPECT_EQ(polled->SetEventHandle(event), AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED);
  CoTaskMemFree(mix);
  CloseHandle(event);
}

// Packets of one period, each read whole or not at all; flagged silent
// with the tones still in their bytes; none while nothing plays.
TEST(AudioStandIn, PacketsKeepTheReadRules) {
  test::StandInSession standIn(test::StandInConfig{});
  ComPtr<IMMDevice> speakers = standIn.Endpoint(L"Speakers");
  ASSERT_TRUE(speakers);
  auto client = NewClient(speakers.Get());
  WAVEFORMATEX* mix = nullptr;
  ASSERT_EQ(client->GetMixFormat(&mix), S_OK);
  ASSERT_EQ(client->Initialize(AUDCLNT_SHAREMODE_SHARED, kEvents, 10000000, 0, mix, nullptr), S_OK);
  CoTaskMemFree(mix);
  ComPtr<IAudioCaptureClient> capture;
  ASSERT_EQ(client->GetService(IID_PPV_ARGS(&capture)), S_OK);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_EQ(client->SetEventHandle(event), S_OK);
  BYTE* data = nullptr;
  UINT32 frames = 1;
  DWORD flags = 1;
  EXPECT_EQ(capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr), AUDCLNT_S_BUFFER_EMPTY);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(frames, 0u);
  ASSERT_EQ(client->Start(), S_OK);
  ASSERT_EQ(WaitForSingleObject(event, 10000), static_cast<DWORD>(WAIT_OBJECT_0));

  UINT64 position = 1;
  ASSERT_EQ(capture->GetBuffer(&data, &frames, &flags, &position, nullptr), S_OK);
  EXPECT_EQ(frames, standin::kPeriodFrames);
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(flags & AUDCLNT_BUFFERFLAGS_SILENT, 0u);
  // Ten cycles of 1 kHz in a period: the peaks are the tones' levels.
  float peak[2] = {0, 0};
  for (UINT32 i = 0; i < frames; ++i) {
    float s[2];
    std::memcpy(s, data + i * 8, 8);
    for (int c : {0, 1}) peak[c] = std::max(peak[c], std::fabs(s[c]));
  }
  EXPECT_NEAR(20 * std::log10(peak[0]), standin::kLeftDbfs, 0.05);
  EXPECT_NEAR(20 * std::log10(peak[1]), standin::kRightDbfs, 0.2);
  BYTE* again = nullptr;
  EXPECT_EQ(capture->GetBuffer(&again, &frames, &flags, nullptr, nullptr), AUDCLNT_E_OUT_OF_ORDER);
  EXPECT_EQ(capture->ReleaseBuffer(1), AUDCLNT_E_INVALID_SIZE);
  EXPECT_EQ(capture->ReleaseBuffer(0), S_OK) << "none of it: the packet stays";
  ASSERT_EQ(capture->GetBuffer(&data, &frames, &flags, &position, nullptr), S_OK);
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(capture->ReleaseBuffer(frames), S_OK);
  EXPECT_EQ(capture->ReleaseBuffer(frames), AUDCLNT_E_OUT_OF_ORDER);

  standIn.Command("play silent");
  ASSERT_TRUE(standIn.WaitLog("play silent"));
  bool sawSilent = false;
  for (int i = 0; i < 200 && !sawSilent; ++i) {
    if (WaitForSingleObject(event, 10000) != WAIT_OBJECT_0) break;
    while (capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr) == S_OK) {
      if (flags & AUDCLNT_BUFFERFLAGS_SILENT) {
        sawSilent = true;
        EXPECT_TRUE(std::any_of(data, data + frames * 8, [](BYTE b) { return b != 0; }))
            << "a silent packet's bytes are not cleared";
      }
      capture->ReleaseBuffer(frames);
    }
  }
  EXPECT_TRUE(sawSilent);

  standIn.Command("play nothing");
  ASSERT_TRUE(standIn.WaitLog("play nothing"));
  while (capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr) == S_OK) capture->ReleaseBuffer(frames);
  // The event of the last packets before the command may still be set:
  // what counts is that none comes after.
  ResetEvent(event);
  // Half a second in which a playing engine gives 50 packets.
  EXPECT_EQ(WaitForSingleObject(event, 500), static_cast<DWORD>(WAIT_TIMEOUT));
  UINT32 next = 1;
  EXPECT_EQ(capture->GetNextPacketSize(&next), S_OK);
  EXPECT_EQ(next, 0u);
  client->Stop();
  CloseHandle(event);
}
