// The program's loopback capture (LoopbackCapture over WasapiLoopbackSource)
// and its caster against the audio stand-in: the endpoints, the engine's
// conversion of its float mix, packets and their flags, volume
// notifications and events that never come.
#include "engine/net/tv_window_messages.h"

#include "engine/media/audio_caster.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "engine/media/audio_format_record.h"
#include "engine/media/endpoint_unmuter.h"
#include "engine/media/muted_endpoints.h"
#include "engine/media/volume_callback.h"
#include "tests/engine/media/encode/audio_test_host.h"
#include "tests/engine/media/loopback/standin_session.h"
#include "tests/platform/audio_standin/standin_signal.h"

namespace {

using test::StandInConfig;
using test::StandInSession;

constexpr size_t kSecond = standin::kMixRate;

// Both tones, in the decoded sound from `from` for a second: frequency
// within 1 %, level within 1 dB of what the stand-in played (through the
// engine's conversion to 16 bits, which keeps it).
void ExpectBothTones(const std::vector<int16_t>& pcm, size_t from) {
  ASSERT_GE(pcm.size() / 2, from + kSecond) << "decoded " << pcm.size() / 2 << " frames";
  const struct {
    int channel;
    double hz, dbfs;
  } tones[] = {{0, standin::kLeftHz, standin::kLeftDbfs}, {1, standin::kRightHz, standin::kRightDbfs}};
  for (const auto& t : tones) {
    SCOPED_TRACE(t.hz);
    EXPECT_NEAR(test::ZeroCrossingHz(pcm, t.channel, from, kSecond), t.hz, t.hz * 0.01);
    EXPECT_NEAR(test::ToneDbfs(pcm, t.channel, t.hz, from, kSecond), t.dbfs, 1.0);
  }
}

// A mute notification arrives through the endpoint the capture registered
// on; the test's own callback sees every notification with its context.
class RecordingVolumeCallback : public IAudioEndpointVolumeCallback {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, __uuidof(IUnknown)) || IsEqualIID(riid, __uuidof(IAudioEndpointVolumeCallback))) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA data) override {
    std::lock_guard<std::mutex> hold(mLock);
    mSeen.push_back(*data);
    return S_OK;
  }
  std::vector<AUDIO_VOLUME_NOTIFICATION_DATA> Seen() {
    std::lock_guard<std::mutex> hold(mLock);
    return mSeen;
  }

 private:
  std::mutex mLock;
  std::vector<AUDIO_VOLUME_NOTIFICATION_DATA> mSeen;
};

}  // namespace

// The product's endpoint is found by name and captured as 16-bit PCM that
// the engine converts from its float mix; the format record and the AAC
// frames carry both tones.
TEST(LoopbackCaptureStandIn, ZadeEndpointToneReachesTheEncoder) {
  StandInSession standIn(StandInConfig{});
  RecordingAudioHost host;
  AudioCaster caster(&host);
  caster.StartAudio(0);
  // 120 frames of 1024: 2.5 s of sound.
  ASSERT_TRUE(host.WaitFor([](RecordingAudioHost& h) { return h.FrameCountLocked() >= 120; }))
      << standIn.Log();
  EXPECT_TRUE(caster.Loopback().UsesZadeEndpoint());
  auto speakers = standIn.Volume(L"Speakers");
  ASSERT_TRUE(speakers);
  BOOL muted = TRUE;
  ASSERT_EQ(speakers->GetMute(&muted), S_OK);
  EXPECT_FALSE(muted) << "the speakers stay as they were when the product's endpoint is captured";
  caster.StopAudio();

  const std::string log = standIn.Log();
  EXPECT_NE(log.find("start endpoint=1 int16 event-driven=1"), std::string::npos) << log;
  EXPECT_NE(log.find("stop endpoint=1"), std::string::npos) << log;
  uint8_t expect[kAudioFormatRecordSize];
  BuildAudioFormatRecord(2, standin::kMixRate, expect);
  const auto formats = host.Formats();
  ASSERT_EQ(formats.size(), 1u);
  EXPECT_EQ(formats[0], std::vector<uint8_t>(expect, expect + sizeof(expect)));
  ExpectBothTones(test::DecodeStereo(host.Frames()), kSecond / 2);
}

// Without the product's endpoint the default one is captured, muted while
// its sound goes to the receiver, and left as it was found.
TEST(LoopbackCaptureStandIn, DefaultEndpointIsMutedWhileCapturedAndRestored) {
  StandInSession standIn(StandInConfig{L"speakers"});
  auto speakers = standIn.Volume(L"Speakers");
  ASSERT_TRUE(speakers);
  for (const BOOL before : {FALSE, TRUE}) {
    SCOPED_TRACE(before);
    speakers->SetMute(before, nullptr);
    RecordingAudioHost host;
    AudioCaster caster(&host);
    caster.StartAudio(0);
    ASSERT_TRUE(host.WaitFor([](RecordingAudioHost& h) { return h.FrameCountLocked() >= 20; }))
        << standIn.Log();
    EXPECT_FALSE(caster.Loopback().UsesZadeEndpoint());
    BOOL during = FALSE;
    ASSERT_EQ(speakers->GetMute(&during), S_OK);
    EXPECT_TRUE(during);
    caster.StopAudio();
    BOOL after = !before;
    ASSERT_EQ(speakers->GetMute(&after), S_OK);
    EXPECT_EQ(after, before);
  }
  EXPECT_NE(standIn.Log().find("start endpoint=0 int16"), std::string::npos) << standIn.Log();
}

// Another program mutes the product's endpoint: the registered callback
// hears it, frames stop while the engine's packets go on, and come back on
// unmute. A volume change is notified too, with the changer's context.
TEST(LoopbackCaptureStandIn, MuteAndVolumeOfTheZadeEndpointReachTheCaster) {
  StandInSession standIn(StandInConfig{});
  RecordingAudioHost host;
  AudioCaster caster(&host);
  caster.StartAudio(0);
  ASSERT_TRUE(host.WaitFor([](RecordingAudioHost& h) { return h.FrameCountLocked() >= 10; }))
      << standIn.Log();
  auto zade = standIn.Volume(L"ZADE-Media");
  ASSERT_TRUE(zade);
  RecordingVolumeCallback mine;
  ASSERT_EQ(zade->RegisterControlChangeNotify(&mine), S_OK);
  test::OwnLoopback clock(standIn.Endpoint(L"ZADE-Media").Get(), false);
  ASSERT_TRUE(clock.ok());

  const GUID context = {0x1234, 0x5678, 0x9abc, {1, 2, 3, 4, 5, 6, 7, 8}};
  ASSERT_EQ(zade->SetMute(TRUE, &context), S_OK);
  EXPECT_EQ(zade->SetMute(TRUE, &context), S_FALSE) << "no change, no notification";
  ASSERT_TRUE(PollUntil([&] { return caster.VolumeState() == CVolumeCallback::kMuted; }));
  // Half a second of the engine's packets after the notification: at most
  // one frame the encoder had begun.
  ASSERT_TRUE(clock.WaitFrames(standin::kMixRate / 10));
  const size_t muted = host.FrameCount();
  ASSERT_TRUE(clock.WaitFrames(standin::kMixRate / 2));
  EXPECT_LE(host.FrameCount(), muted + 1);

  ASSERT_EQ(zade->SetMute(FALSE, nullptr), S_OK);
  ASSERT_TRUE(PollUntil([&] { return caster.VolumeState() == CVolumeCallback::kUnmuted; }));
  EXPECT_TRUE(host.WaitFor([&](RecordingAudioHost& h) { return h.FrameCountLocked() >= muted + 20; }));

  ASSERT_EQ(zade->SetMasterVolumeLevelScalar(0.25f, &context), S_OK);
  ASSERT_TRUE(PollUntil([&] { return mine.Seen().size() >= 3; }));
  const auto seen = mine.Seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen[0].bMuted);
  EXPECT_TRUE(IsEqualGUID(seen[0].guidEventContext, context));
  EXPECT_FALSE(seen[1].bMuted);
  EXPECT_TRUE(IsEqualGUID(seen[1].guidEventContext, GUID_NULL));
  EXPECT_NEAR(seen[2].fMasterVolume, 0.25f, 1e-6);
  EXPECT_EQ(seen[2].nChannels, 2u);
  EXPECT_EQ(caster.VolumeState(), CVolumeCallback::kUnmuted) << "a level is no mute";
  zade->UnregisterControlChangeNotify(&mine);
  caster.StopAudio();
}

// While nothing plays the engine gives no packets: nothing is cast, not
// even the format record; sound that starts later is.
TEST(LoopbackCaptureStandIn, NothingPlayingSendsNothingUntilSoundStarts) {
  StandInSession standIn(StandInConfig{L"speakers,zade", L"nothing"});
  RecordingAudioHost host;
  AudioCaster caster(&host);
  test::OwnLoopback watcher(standIn.Endpoint(L"ZADE-Media").Get(), true);
  ASSERT_TRUE(watcher.ok());
  caster.StartAudio(0);
  ASSERT_TRUE(standIn.WaitLog("start endpoint=1"));
  // A second in which an engine that plays would have given 100 packets.
  EXPECT_EQ(WaitForSingleObject(watcher.Event(), 1000), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(watcher.Drain(), 0u);
  EXPECT_TRUE(host.Formats().empty());
  EXPECT_EQ(host.FrameCount(), 0u);

  standIn.Command("play tone");
  EXPECT_TRUE(host.WaitFor([](RecordingAudioHost& h) { return h.FrameCountLocked() >= 60; }))
      << standIn.Log();
  caster.StopAudio();
  EXPECT_EQ(host.Formats().size(), 1u);
  ExpectBothTones(test::DecodeStereo(host.Frames()), 4096);
}

// As before Windows 10 version 1703: an event-driven loopback stream's event
// is never set. The capture's bounded wait still takes every packet.
TEST(LoopbackCaptureStandIn, EventsNeverSignalledStillCarryTheSound) {
  StandInSession standIn(StandInConfig{L"speakers,zade", L"tone", L"never"});
  test::OwnLoopback watcher(standIn.Endpoint(L"ZADE-Media").Get(), true);
  ASSERT_TRUE(watcher.ok());
  RecordingAudioHost host;
  AudioCaster caster(&host);
  caster.StartAudio(0);
  ASSERT_TRUE(host.WaitFor([](RecordingAudioHost& h) { return h.FrameCountLocked() >= 120; }))
      << standIn.Log();
  caster.StopAudio();
  EXPECT_EQ(WaitForSingleObject(watcher.Event(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the configuration signals no event";
  EXPECT_GT(watcher.Drain(), 0u) << "while packets wait";
  ExpectBothTones(test::DecodeStereo(host.Frames()), kSecond / 2);
}

// Packets the engine flags silent still hold the tones in their bytes (the
// flag alone says to take them as silence): the receiver must hear nothing.
TEST(LoopbackCaptureStandIn, SilentFlaggedPacketsAreCastAsSilence) {
  StandInSession standIn(StandInConfig{L"speakers,zade", L"silent"});
  RecordingAudioHost host;
  AudioCaster caster(&host);
  caster.StartAudio(0);
  ASSERT_TRUE(host.WaitFor([](RecordingAudioHost& h) { return h.FrameCountLocked() >= 60; }))
      << standIn.Log();
  caster.StopAudio();
  const std::vector<int16_t> pcm = test::DecodeStereo(host.Frames());
  ASSERT_GE(pcm.size() / 2, kSecond + 4096);
  for (int channel : {0, 1}) {
    SCOPED_TRACE(channel);
    EXPECT_LT(test::LevelDbfs(pcm, channel, 4096, kSecond), -60.0);
  }
}

// A whole audio run on the system's loopback, until `until` holds for host.
template <typename Until>
void CastUntil(RecordingAudioHost& host, StandInSession& standIn, Until until) {
  AudioCaster caster(&host);
  caster.StartAudio(0);
  ASSERT_TRUE(host.WaitFor(until)) << standIn.Log();
  caster.StopAudio();
}

// One format record, for 48 kHz stereo (as the frames' headers say).
void ExpectOneStereo48kRecord(RecordingAudioHost& host) {
  uint8_t expect[kAudioFormatRecordSize];
  BuildAudioFormatRecord(2, 48000, expect, SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT);
  const auto formats = host.Formats();
  ASSERT_EQ(formats.size(), 1u);
  EXPECT_EQ(formats[0], std::vector<uint8_t>(expect, expect + sizeof(expect)));
}

// A 192 kHz mix, which no AAC stream carries, on a system whose converter
// lacks the quality setting: the capture asks again without it and casts
// 48 kHz; the record says so and the tones come through.
TEST(LoopbackCaptureStandIn, HighRateMixIsCastAt48kHzByTheDefaultConverter) {
  StandInSession standIn(StandInConfig{L"speakers@192000/stereo", L"tone", L"signalled", L"basic"});
  RecordingAudioHost host;
  CastUntil(host, standIn, [](RecordingAudioHost& h) { return h.FrameCountLocked() >= 80; });
  if (HasFatalFailure()) return;
  ExpectOneStereo48kRecord(host);
  ExpectBothTones(test::DecodeStereo(host.Frames()), kSecond / 2);
}

// A system without the engine's converter (it knows no AUTOCONVERTPCM): a
// 192 kHz mix is captured as the engine mixes it, float at 192 kHz, and
// halved twice here; the record says 48 kHz as the frames do, and the
// tones come through at their frequencies and levels.
TEST(LoopbackCaptureStandIn, HighRateMixIsConvertedHereWithoutTheEnginesConverter) {
  StandInSession standIn(StandInConfig{L"speakers@192000/stereo", L"tone", L"signalled", L"never"});
  RecordingAudioHost host;
  CastUntil(host, standIn, [](RecordingAudioHost& h) { return h.FrameCountLocked() >= 80; });
  if (HasFatalFailure()) return;
  EXPECT_NE(standIn.Log().find("start endpoint=0 float32"), std::string::npos) << standIn.Log();
  ExpectOneStereo48kRecord(host);
  ExpectBothTones(test::DecodeStereo(host.Frames()), kSecond / 2);
  BOOL muted = TRUE;
  ASSERT_EQ(standIn.Volume(L"Speakers")->GetMute(&muted), S_OK);
  EXPECT_FALSE(muted) << "the speakers' mute undone at the end";
}

// A 6.1 mix (a back centre beside side speakers, which no AAC configuration
// holds) on an engine that knows the converter's flags but converts nothing
// (AUDCLNT_E_UNSUPPORTED_FORMAT): folded onto stereo here by its speakers.
// Each speaker's tone is on its side at its level (-3 dB off the front
// pair), the low-frequency channel's nowhere.
TEST(LoopbackCaptureStandIn, LayoutAacCannotCodeIsFoldedHereWhenTheEngineRefuses) {
  StandInSession standIn(StandInConfig{L"speakers@48000/6.1+convert=refuse"});
  RecordingAudioHost host;
  CastUntil(host, standIn, [](RecordingAudioHost& h) { return h.FrameCountLocked() >= 80; });
  if (HasFatalFailure()) return;
  ExpectOneStereo48kRecord(host);
  const std::vector<int16_t> pcm = test::DecodeStereo(host.Frames());
  ASSERT_GE(pcm.size() / 2, kSecond + kSecond / 2);
  // The mix's channels in order: front left and right, centre, LFE, back
  // centre, side left and right; channel c plays the stand-in's tone c.
  constexpr double kFolded = -3.01;  // dB
  constexpr double kAbsent = 1.0;  // no gain in dB: not there
  const struct {
    int channel;  // of the mix
    double left, right;  // gain in dB, or kAbsent
  } speakers[] = {{0, 0.0, kAbsent}, {1, kAbsent, 0.0},      {2, kFolded, kFolded}, {3, kAbsent, kAbsent},
                  {4, kFolded, kFolded}, {5, kFolded, kAbsent}, {6, kAbsent, kFolded}};
  for (const auto& s : speakers) {
    const double hz = standin::kToneHz[s.channel];
    const double played = standin::kToneDbfs[s.channel];
    const double gains[2] = {s.left, s.right};
    for (int side : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "mix channel " << s.channel << " (" << hz << " Hz), side " << side);
      const double got = test::ToneDbfs(pcm, side, hz, kSecond / 2, kSecond);
      if (gains[side] == kAbsent) {
        EXPECT_LT(got, -60.0);
      } else {
        EXPECT_NEAR(got, played + gains[side], 1.0);
      }
    }
  }
}

// A cast whose sound goes for four seconds (the `gone` command, then its
// log line), longer than the capture tried before it gave up (six tries in
// 1.55 s), and comes back (the `back` command): the capture is still
// trying then, says nothing of a loss, and the sound resumes; the
// endpoint's mute (`name`) is undone at the end.
void ExpectSoundThroughAnOutage(StandInSession& standIn, const char* gone, const char* goneLog, const char* back,
                                const wchar_t* name) {
  RecordingAudioHost host;
  AudioCaster caster(&host);
  caster.StartAudio(0);
  ASSERT_TRUE(host.WaitFor([](RecordingAudioHost& h) { return h.FrameCountLocked() >= 10; })) << standIn.Log();
  standIn.Command(gone);
  ASSERT_TRUE(standIn.WaitLog(goneLog)) << standIn.Log();
  EXPECT_FALSE(host.WaitFor([](RecordingAudioHost& h) { return h.NoticeCountLocked() >= 2; },
                            std::chrono::seconds(4)))
      << "the capture gave up";
  const size_t before = host.FrameCount();
  standIn.Command(back);
  EXPECT_TRUE(host.WaitFor([before](RecordingAudioHost& h) { return h.FrameCountLocked() >= before + 10; }))
      << standIn.Log();
  caster.StopAudio();
  EXPECT_EQ(host.Notices(), (std::vector<UINT>{WM_AUDIO_START, WM_AUDIO_END}));
  EXPECT_EQ(host.Formats().size(), 1u) << "the same format: one record";
  BOOL muted = TRUE;
  ASSERT_EQ(standIn.Volume(name)->GetMute(&muted), S_OK);
  EXPECT_FALSE(muted);
}

// The only playback device unplugged mid-cast (a desktop PC's USB headset):
// the capture waits for one rather than giving up.
TEST(LoopbackCaptureStandIn, SoundResumesWhenTheOnlyEndpointComesBack) {
  StandInSession standIn(StandInConfig{L"headset"});
  ExpectSoundThroughAnOutage(standIn, "unplug headset", "default endpoint=-1", "add headset", L"Headset");
}

// The audio service restarts mid-cast (its streams fail with
// AUDCLNT_E_SERVICE_NOT_RUNNING, as do new ones until it is back), with no
// endpoint notification: the capture keeps trying.
TEST(LoopbackCaptureStandIn, SoundResumesAfterTheAudioServiceRestarts) {
  StandInSession standIn(StandInConfig{L"speakers"});
  ExpectSoundThroughAnOutage(standIn, "service stop", "service stop", "service start", L"Speakers");
}

// Where the stand-in keeps its endpoints for the program's next run (one
// run's process after the other), as Windows keeps them.
std::wstring StateFile() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"audio-standin-state-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
}

// True when the log has `first` and, after it, `then`.
bool LogHasInOrder(const std::string& log, const std::string& first, const std::string& then) {
  const size_t at = log.find(first);
  return at != std::string::npos && log.find(then, at + first.size()) != std::string::npos;
}

// The program's first run, in a process of its own
// (EndpointMutedAndGoneIsUnmutedByTheNextRunOnceBack starts it): the
// endpoint unmuter from its start, as the program has it, and a cast. The
// default headphones, muted by the cast, are unmuted and muted again by
// the user (their mute now) and unplugged; the cast moves to the USB
// speakers, mutes them, and they are unplugged too; the cast ends on the
// speakers, which the user had muted. The run ends with both gone.
TEST(LoopbackCaptureStandIn, DISABLED_FirstRunLeavesMutedEndpointsGone) {
  StandInSession standIn(StandInConfig{L"headphones,usb,speakers"});
  EndpointUnmuter unmuter;
  unmuter.Start();
  auto speakers = standIn.Volume(L"Speakers");
  ASSERT_TRUE(speakers);
  ASSERT_EQ(speakers->SetMute(TRUE, nullptr), S_OK);  // the user's
  RecordingAudioHost host;
  AudioCaster caster(&host);
  caster.StartAudio(0);
  ASSERT_TRUE(host.WaitFor([](RecordingAudioHost& h) { return h.FrameCountLocked() >= 10; })) << standIn.Log();
  ASSERT_TRUE(standIn.WaitLog("mute endpoint=0 1")) << standIn.Log();
  standIn.Command("mute headphones 0");
  ASSERT_TRUE(standIn.WaitLog("notified endpoint=0 muted=0")) << standIn.Log();
  standIn.Command("mute headphones 1");
  ASSERT_TRUE(PollUntil([&] {
    return LogHasInOrder(standIn.Log(), "notified endpoint=0 muted=0", "notified endpoint=0 muted=1");
  })) << standIn.Log();
  standIn.Command("unplug headphones");
  ASSERT_TRUE(standIn.WaitLog("start endpoint=1")) << standIn.Log();
  ASSERT_TRUE(standIn.WaitLog("mute endpoint=1 1")) << standIn.Log();
  standIn.Command("unplug usb");
  ASSERT_TRUE(standIn.WaitLog("start endpoint=2")) << standIn.Log();
  caster.StopAudio();
  EXPECT_EQ(MutedEndpoints::Get().Recorded().size(), 1u) << "the USB speakers, muted by the cast and gone";
}

// A device the program muted is gone when the program ends (a USB headset
// unplugged mid-cast): the next run unmutes it as soon as it is back,
// without a cast. A mute the user set on a device meanwhile stays, as does
// the user's own mute of the speakers.
TEST(LoopbackCaptureStandIn, EndpointMutedAndGoneIsUnmutedByTheNextRunOnceBack) {
  const std::wstring state = StateFile();
  DeleteFileW(state.c_str());
  SetEnvironmentVariableW(standin::kStateVariable, state.c_str());
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(exe) +
                         L"\" --gtest_also_run_disabled_tests "
                         L"--gtest_filter=LoopbackCaptureStandIn.DISABLED_FirstRunLeavesMutedEndpointsGone";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION first{};
  ASSERT_TRUE(CreateProcessW(exe, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &first));
  const DWORD ended = WaitForSingleObject(first.hProcess, 150000);
  DWORD code = 1;
  GetExitCodeProcess(first.hProcess, &code);
  CloseHandle(first.hThread);
  CloseHandle(first.hProcess);
  ASSERT_EQ(ended, static_cast<DWORD>(WAIT_OBJECT_0)) << "the first run did not end";
  ASSERT_EQ(code, 0u) << "the first run failed";

  // The next run: the stand-in as the first left it.
  StandInSession standIn(StandInConfig{L"speakers"});
  EndpointUnmuter unmuter;
  unmuter.Start();
  ASSERT_TRUE(standIn.WaitLog("state read: endpoints=3")) << standIn.Log();
  standIn.Command("add headphones");
  standIn.Command("add usb");
  auto usb = standIn.Volume(L"Usb");
  ASSERT_TRUE(PollUntil([&] { return (usb = standIn.Volume(L"Usb")) != nullptr; })) << standIn.Log();
  BOOL muted = TRUE;
  EXPECT_TRUE(PollUntil([&] { return SUCCEEDED(usb->GetMute(&muted)) && !muted; }))
      << "the USB speakers the first run muted are still muted\n"
      << standIn.Log();
  // The headphones came back first: had they been unmuted, they would be.
  auto headphones = standIn.Volume(L"Headphones");
  ASSERT_TRUE(headphones);
  ASSERT_EQ(headphones->GetMute(&muted), S_OK);
  EXPECT_TRUE(muted) << "the user's mute of the headphones was undone";
  ASSERT_EQ(standIn.Volume(L"Speakers")->GetMute(&muted), S_OK);
  EXPECT_TRUE(muted) << "the user's mute of the speakers was undone";
  // The record goes once the unmute is done, a moment after the stand-in
  // shows it.
  EXPECT_TRUE(PollUntil([] { return MutedEndpoints::Get().Recorded().empty(); }))
      << "the record of the USB speakers' mute stays";
  DeleteFileW(state.c_str());
}

// The default for calls only (a headset's hands-free side) is not where the
// PC's sound plays: the capture stays; the default for all roles moves it.
TEST(LoopbackCaptureStandIn, OnlyTheConsoleDefaultMovesTheCapture) {
  StandInSession standIn(StandInConfig{L"speakers,headset"});
  RecordingAudioHost host;
  AudioCaster caster(&host);
  caster.StartAudio(0);
  ASSERT_TRUE(host.WaitFor([](RecordingAudioHost& h) { return h.FrameCountLocked() >= 10; })) << standIn.Log();
  standIn.Command("default headset communications");
  ASSERT_TRUE(standIn.WaitLog("told 1 clients: communications default")) << standIn.Log();
  const size_t told = host.FrameCount();
  // Two seconds of sound after the notification: on the speakers still.
  ASSERT_TRUE(host.WaitFor([told](RecordingAudioHost& h) { return h.FrameCountLocked() >= told + 90; }));
  EXPECT_EQ(standIn.Log().find("stop endpoint=0"), std::string::npos) << standIn.Log();
  standIn.Command("default headset");
  EXPECT_TRUE(standIn.WaitLog("start endpoint=1")) << standIn.Log();
  // Its record goes with its first packet, which may come after the start.
  EXPECT_TRUE(host.WaitFor([](RecordingAudioHost& h) { return h.FormatCountLocked() >= 2; })) << standIn.Log();
  caster.StopAudio();
  EXPECT_EQ(host.Formats().size(), 2u) << "the headset's 16 kHz mono is another stream";
}

// Windows tells of endpoint changes on a thread of its own, and the notices
// may come after the change shows. The capture that followed the default's
// move already stays where it is: no second open, and the new endpoint is
// not unmuted and muted again between.
TEST(LoopbackCaptureStandIn, NoticesOfAMoveThatComeAfterItLeaveTheCaptureWhereItIs) {
  StandInSession standIn(StandInConfig{L"headphones,speakers"});
  RecordingAudioHost host;
  AudioCaster caster(&host);
  caster.StartAudio(0);
  ASSERT_TRUE(host.WaitFor([](RecordingAudioHost& h) { return h.FrameCountLocked() >= 10; })) << standIn.Log();
  standIn.Command("notify late");
  standIn.Command("unplug headphones");
  ASSERT_TRUE(standIn.WaitLog("start endpoint=1")) << standIn.Log();
  // The notices were told before the speakers' capture began: a capture
  // that takes them for a move opens the speakers again before any sound.
  const size_t moved = host.FrameCount();
  ASSERT_TRUE(host.WaitFor([moved](RecordingAudioHost& h) { return h.FrameCountLocked() >= moved + 5; }))
      << standIn.Log();
  const std::string log = standIn.Log();
  caster.StopAudio();
  ASSERT_TRUE(LogHasInOrder(log, "told late", "start endpoint=1")) << log;
  EXPECT_EQ(log.find("start endpoint=1"), log.rfind("start endpoint=1")) << "the speakers were opened again\n" << log;
  EXPECT_EQ(log.find("mute endpoint=1 0"), std::string::npos) << "the speakers were unmuted mid-cast\n" << log;
}
