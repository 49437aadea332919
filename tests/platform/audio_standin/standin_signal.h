// What the audio stand-in's render endpoints play, as its loopback streams
// give it: shared by the stand-in and the tests that judge what came out.
#ifndef TESTS_PLATFORM_AUDIO_STANDIN_STANDIN_SIGNAL_H_
#define TESTS_PLATFORM_AUDIO_STANDIN_STANDIN_SIGNAL_H_

#include <cstdint>

namespace standin {

// The default mix of an endpoint: 48 kHz stereo, 32-bit float; the engine
// works in periods of 10 ms (kPeriodFrames at 48 kHz).
constexpr uint32_t kMixRate = 48000;
constexpr uint16_t kMixChannels = 2;
constexpr uint32_t kPeriodFrames = 480;
constexpr uint32_t kPeriodsPerSecond = 100;

// A tone per channel; levels are a sine's peak against full scale (a full
// scale sine is 0 dBFS, its RMS 3.01 dB lower). Channel c of any mix or
// stream plays kToneHz[c] at kToneDbfs[c].
constexpr double kLeftHz = 1000.0;
constexpr double kLeftDbfs = -12.0;
constexpr double kRightHz = 2500.0;
constexpr double kRightDbfs = -18.0;
constexpr double kToneHz[8] = {kLeftHz, kRightHz, 1500.0, 2000.0, 3000.0, 500.0, 3500.0, 4000.0};
constexpr double kToneDbfs[8] = {kLeftDbfs, kRightDbfs, -18.0, -18.0, -18.0, -18.0, -18.0, -18.0};

// Environment of the process that loads the stand-in, read once when its
// first object is made:
//   VZ_AUDIO_STANDIN_ENDPOINTS  the render endpoints, comma separated, the
//                               first the default: "speakers" (default),
//                               "speakers,zade", ... Each is
//                               <name>[@<rate>[/<layout>]][+<option>...]:
//                               name "speakers", "zade" (named "ZADE-Media"),
//                               "headset" (a hands-free headset, 16 kHz mono
//                               unless told) or any other word; rate in Hz
//                               (48000 unless told); layout mono, stereo
//                               (the default), quad, 5.1 (side speakers) or
//                               6.1 (5.1 and a back centre) or 7.1;
//                               options: "mutesloopback", the endpoint's
//                               mute silences its loopback too (zeros), as
//                               some drivers do; "pitch=<f>", its tones at f
//                               times their frequencies (to tell endpoints
//                               apart by ear); "convert=<conversion>", its
//                               engine's converter (as below; the variable's
//                               for endpoints that name none)
//   VZ_AUDIO_STANDIN_PLAY       "tone" (default), "silent" or "nothing"
//   VZ_AUDIO_STANDIN_EVENTS     "signalled" (default) or "never": the events
//                               of event-driven loopback streams are never
//                               set, as before Windows 10 version 1703
//   VZ_AUDIO_STANDIN_CONVERT    "quality" (default), "basic", "never" or
//                               "refuse": the engine converts with
//                               SRC_DEFAULT_QUALITY, only without it
//                               (E_INVALIDARG for the flag), not at all
//                               (E_INVALIDARG for AUTOCONVERTPCM), as older
//                               systems answer flags they lack, or knows
//                               both flags but converts no rate or channel
//                               count (AUDCLNT_E_UNSUPPORTED_FORMAT for
//                               any but the mix's)
//   VZ_AUDIO_STANDIN_CONTROL    a file (Windows or absolute Unix path) the
//                               engine reads commands from as lines are
//                               appended to it (<endpoint> is its name):
//                                 play tone|silent|nothing
//                                 mute <endpoint> 0|1
//                                 volume <endpoint> <0.0 to 1.0>
//                                 events signalled|never
//                                 notify late  (the endpoint changes from
//                                   now on are told only when a program
//                                   next asks for the default endpoint,
//                                   after it has its answer; once)
//                                 add <endpoint as above> (an endpoint comes,
//                                   or one unplugged comes back)
//                                 unplug <endpoint>     (it goes: its streams
//                                   are invalidated; the default moves to
//                                   the first endpoint left)
//                                 remove <endpoint>     (as unplug, its
//                                   driver gone: not present, and removed)
//                                 default <endpoint>    (made the default
//                                   for every role)
//                                 default <endpoint> communications (the
//                                   default for calls only)
//                                 invalidate <endpoint> (its streams fail
//                                   with AUDCLNT_E_DEVICE_INVALIDATED, as
//                                   when its driver restarts)
//                                 format <endpoint> <rate> <layout> (a new
//                                   mix format; its streams are invalidated)
//                                 convert <endpoint> <conversion> (its
//                                   engine's converter for the streams
//                                   initialised from now on)
//                                 service stop|start (the audio service
//                                   stops: every stream fails with
//                                   AUDCLNT_E_SERVICE_NOT_RUNNING, as do
//                                   new ones until it starts again; the
//                                   endpoints stay and nothing is notified)
//                               Each change of endpoints is told to the
//                               registered IMMNotificationClient objects.
//   VZ_AUDIO_STANDIN_STATE      a file that keeps the endpoints across
//                               processes, as Windows keeps them: each one
//                               as described, present or not (and removed)
//                               and its mute, and the default; read when
//                               the engine starts, in place of
//                               VZ_AUDIO_STANDIN_ENDPOINTS when it holds
//                               any, and written at each change. One
//                               process at a time: the engine of each
//                               process is its own.
//   VZ_AUDIO_STANDIN_LOG        a file the stand-in appends what it did to,
//                               "<ms since 1970> <what>" a line; a change of
//                               what plays and a volume notification end
//                               with "position=<n>": the frames the first
//                               started stream (of that endpoint) had
//                               received by then
// "silent": packets flagged AUDCLNT_BUFFERFLAGS_SILENT whose bytes are not
// silence (the tone, as a buffer the engine did not clear holds). "nothing":
// no packets at all, as when no program plays. The peak meter of an endpoint
// (IAudioMeterInformation) reads what plays before the endpoint's volume and
// mute: the loudest tone while tones play, 0 otherwise. A loopback stream
// asked with AUTOCONVERTPCM may take any rate and channel count: the engine
// gives it the tones at that rate.
constexpr wchar_t kEndpointsVariable[] = L"VZ_AUDIO_STANDIN_ENDPOINTS";
constexpr wchar_t kPlayVariable[] = L"VZ_AUDIO_STANDIN_PLAY";
constexpr wchar_t kEventsVariable[] = L"VZ_AUDIO_STANDIN_EVENTS";
constexpr wchar_t kConvertVariable[] = L"VZ_AUDIO_STANDIN_CONVERT";
constexpr wchar_t kControlVariable[] = L"VZ_AUDIO_STANDIN_CONTROL";
constexpr wchar_t kLogVariable[] = L"VZ_AUDIO_STANDIN_LOG";
constexpr wchar_t kStateVariable[] = L"VZ_AUDIO_STANDIN_STATE";

}  // namespace standin

#endif  // TESTS_PLATFORM_AUDIO_STANDIN_STANDIN_SIGNAL_H_
