// What the audio stand-in's render endpoints play, as its loopback streams
// give it: shared by the stand-in and the tests that judge what came out.
#ifndef TESTS_PLATFORM_AUDIO_STANDIN_STANDIN_SIGNAL_H_
#define TESTS_PLATFORM_AUDIO_STANDIN_STANDIN_SIGNAL_H_

#include <cstdint>

namespace standin {

// The engine's mix: 48 kHz stereo, 32-bit float, in periods of 10 ms.
constexpr uint32_t kMixRate = 48000;
constexpr uint16_t kMixChannels = 2;
constexpr uint32_t kPeriodFrames = 480;

// A tone per channel; levels are a sine's peak against full scale (a full
// scale sine is 0 dBFS, its RMS 3.01 dB lower).
constexpr double kLeftHz = 1000.0;
constexpr double kLeftDbfs = -12.0;
constexpr double kRightHz = 2500.0;
constexpr double kRightDbfs = -18.0;

// Environment of the process that loads the stand-in, read once when its
// first object is made:
//   VZ_AUDIO_STANDIN_ENDPOINTS  "speakers" (default) or "speakers,zade": the
//                               render endpoints; "zade" adds one named
//                               "ZADE-Media" (not the default one)
//   VZ_AUDIO_STANDIN_PLAY       "tone" (default), "silent" or "nothing"
//   VZ_AUDIO_STANDIN_EVENTS     "signalled" (default) or "never": the events
//                               of event-driven loopback streams are never
//                               set, as before Windows 10 version 1703
//   VZ_AUDIO_STANDIN_CONTROL    a file (Windows or absolute Unix path) the
//                               engine reads commands from as lines are
//                               appended to it:
//                                 play tone|silent|nothing
//                                 mute speakers|zade 0|1
//                                 volume speakers|zade <0.0 to 1.0>
//                                 events signalled|never
//   VZ_AUDIO_STANDIN_LOG        a file the stand-in appends what it did to,
//                               "<ms since 1970> <what>" a line; a change of
//                               what plays and a volume notification end
//                               with "position=<n>": the frames the first
//                               started stream (of that endpoint) had
//                               received by then
// "silent": packets flagged AUDCLNT_BUFFERFLAGS_SILENT whose bytes are not
// silence (the tone, as a buffer the engine did not clear holds). "nothing":
// no packets at all, as when no program plays.
constexpr wchar_t kEndpointsVariable[] = L"VZ_AUDIO_STANDIN_ENDPOINTS";
constexpr wchar_t kPlayVariable[] = L"VZ_AUDIO_STANDIN_PLAY";
constexpr wchar_t kEventsVariable[] = L"VZ_AUDIO_STANDIN_EVENTS";
constexpr wchar_t kControlVariable[] = L"VZ_AUDIO_STANDIN_CONTROL";
constexpr wchar_t kLogVariable[] = L"VZ_AUDIO_STANDIN_LOG";

}  // namespace standin

#endif  // TESTS_PLATFORM_AUDIO_STANDIN_STANDIN_SIGNAL_H_
