"""The system-sound journeys: the program casts the desktop with the PC's
sound, its loopback capture running on the audio stand-in
(tests/platform/audio_standin), which the run's fresh Wine prefix loads in
place of Wine's mmdevapi.dll. The fake receiver keeps the ADTS frames
(audio.aac) and when each arrived; ffmpeg decodes them here.

- system_sound: the product's "ZADE-Media" endpoint, events signalled. Both
  tones (frequency within 1 %, level within 1 dB of what the stand-in
  played through its conversion to 16 bits); silence where the engine
  flagged its packets silent (their bytes are not silence); no frames while
  nothing plays; the endpoint's mute, changed as a user's mixer does, stops
  and resumes the frames, and a volume change reaches the callback.
- system_sound_polled: only the default endpoint, and the events of the
  event-driven loopback stream never set (Windows before 10 version 1703):
  the sound goes on through the capture's bounded waits; the speakers are
  muted while their sound is cast and unmuted after."""
import os
import sys
import time

import harness

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'platform', 'audio_standin'))
sys.path.insert(0, os.path.join(HERE, '..', 'engine', 'media', 'encode'))
import check_aac_tone  # noqa: E402
import install_standin  # noqa: E402

TYPE_AUDIO_FRAME = 8195
TYPE_AUDIO_FORMAT = 8204
TYPE_MIRROR_STOP = 8199
RATE = 48000
FRAME = 1024  # samples per channel of one AAC frame
# What the stand-in plays (standin_signal.h): a sine's peak level.
TONES = ((0, 1000.0, -12.0), (1, 2500.0, -18.0))
SILENT_DBFS = -60.0
# Frames the path holds between a change the engine makes and the receiver:
# the capture's block of 1024 frames, the encoder's one frame, the control
# file's read every 10 ms.
SETTLE_FRAMES = 8


class StandIn:
    """The stand-in's control file and log in the journey's folder."""

    def __init__(self, folder):
        self.control = os.path.join(folder, 'audio-control.txt')
        self.log = os.path.join(folder, 'audio-standin.log')

    def env(self, endpoints, events):
        return {'VZ_AUDIO_STANDIN_ENDPOINTS': endpoints, 'VZ_AUDIO_STANDIN_EVENTS': events,
                'VZ_AUDIO_STANDIN_CONTROL': self.control, 'VZ_AUDIO_STANDIN_LOG': self.log}

    def command(self, line):
        with open(self.control, 'a') as f:
            f.write(line + '\n')

    def lines(self):
        try:
            with open(self.log, errors='replace') as f:
                return [line.rstrip('\n') for line in f]
        except FileNotFoundError:
            return []

    def when(self, text):
        """Time (ms since 1970) of the first log line holding text, or None."""
        for line in self.lines():
            if text in line:
                return float(line.split(' ', 1)[0])
        return None


def _audio_frames(receiver):
    return receiver.types().count(TYPE_AUDIO_FRAME)


def _audio_arrivals(receiver):
    """Arrival times (ms since 1970) of the sound frames."""
    try:
        with open(receiver.file('arrivals.txt')) as f:
            return [float(ms) for t, ms in (line.split() for line in f) if int(t) == TYPE_AUDIO_FRAME]
    except FileNotFoundError:
        return []


def _wait_frames(j, count, timeout, what):
    j.check(j.receiver.wait(lambda r: _audio_frames(r) >= count, timeout), what)


def _check_tones(j, channels, first_frame, what):
    """Both tones in the second of decoded sound from first_frame."""
    start = first_frame * FRAME
    for channel, hz, dbfs in TONES:
        window = channels[channel][start:start + RATE]
        j.check(len(window) == RATE, '%s: a second of decoded sound from frame %d' % (what, first_frame))
        got_hz = check_aac_tone.frequency(window, RATE)
        # The tone's own line in the spectrum, as a sine's peak reads.
        got_db = check_aac_tone.tone_level_db(window, RATE, hz) + 3.0103
        j.check(abs(got_hz - hz) <= hz * 0.01 and abs(got_db - dbfs) <= 1.0,
                '%s: channel %d %.1f Hz at %.2f dBFS (played %.0f Hz at %.0f dBFS)'
                % (what, channel, got_hz, got_db, hz, dbfs))


def _quiet_after(j, standin, text, window_s, what):
    """No sound frame reached the receiver from a moment after the stand-in
    logged text until window_s seconds after it."""
    at = standin.when(text)
    j.check(at is not None, 'the stand-in logged "%s"' % text)
    end = at + window_s * 1000
    j.wait_for(lambda: time.time() * 1000 >= end + 300, window_s + 5)  # the window has passed
    late = [t for t in _audio_arrivals(j.receiver) if at + 300 <= t <= end]
    j.check(not late, '%s: no sound frame from 0.3 s to %.1f s after it (%d came)' % (what, window_s, len(late)))


def _start_cast(j, standin, endpoints, events):
    j.start(env=standin.env(endpoints, events),
            prepare=lambda prefix: install_standin.install(prefix, j.args.audio_standin))
    open(standin.control, 'a').close()
    w = j.main_window()
    j.connect_from_list(w)
    j.start_desktop_cast(w)
    j.check(j.receiver.wait_type(TYPE_AUDIO_FORMAT, 15), 'the receiver gets the sound format')
    j.shot('casting-with-sound', w)
    return w


def _stop_cast(j, w):
    stop = j.find_picture(w, 'basic/stop.png', 5, region=(0, 120, w.w, w.h - 120))
    j.check(stop is not None, 'the stop button is shown while casting')
    j.desk.click(*stop)
    j.check(j.receiver.wait_type(TYPE_MIRROR_STOP, 10), 'the receiver gets TYPE_MIRROR_STOP')


def _decoded(j):
    path = j.receiver.file('audio.aac')
    info = check_aac_tone.probe(path)
    j.check(info.get('codec_name') == 'aac' and int(info.get('channels', 0)) == 2
            and int(info.get('sample_rate', 0)) == RATE, 'ffmpeg reads stereo AAC at 48 kHz (%s)' % info)
    return check_aac_tone.decode(path, 2)


def journey_system_sound(j):
    standin = StandIn(j.folder)
    w = _start_cast(j, standin, 'speakers,zade', 'signalled')
    j.check(standin.when('start endpoint=1 int16 event-driven=1') is not None,
            'the capture runs on the ZADE-Media endpoint, as 16-bit samples the engine converts')

    _wait_frames(j, 140, 30, 'three seconds of sound reach the receiver')
    silent_from = _audio_frames(j.receiver)
    standin.command('play silent')
    _wait_frames(j, silent_from + 120, 30, 'frames go on while the engine flags its packets silent')
    tone_from = _audio_frames(j.receiver)
    standin.command('play tone')
    _wait_frames(j, tone_from + 100, 30, 'frames go on when the tones play again')

    nothing_from = _audio_frames(j.receiver)
    standin.command('play nothing')
    j.check(j.wait_for(lambda: standin.when('play nothing') is not None, 5), 'the stand-in stops playing')
    _quiet_after(j, standin, 'play nothing', 1.5, 'nothing plays')
    resumed = _audio_frames(j.receiver)
    standin.command('play tone')
    _wait_frames(j, resumed + 40, 15, 'frames come again when sound plays')

    standin.command('mute zade 1')
    j.check(j.wait_for(lambda: standin.when('notified endpoint=1 muted=1') is not None, 5),
            'the mute reaches the callback the capture registered')
    _quiet_after(j, standin, 'notified endpoint=1 muted=1', 1.5, 'the ZADE-Media endpoint is muted')
    unmuted = _audio_frames(j.receiver)
    standin.command('mute zade 0')
    _wait_frames(j, unmuted + 40, 15, 'frames come again once the endpoint is unmuted')
    standin.command('volume zade 0.4')
    j.check(j.wait_for(lambda: standin.when('notified endpoint=1 muted=0 volume=0.400 callbacks=1')
                       is not None, 5), 'a volume change reaches the callback, unmuted')
    level_from = _audio_frames(j.receiver)
    _wait_frames(j, level_from + 20, 10, 'a volume change does not stop the frames')
    _stop_cast(j, w)

    channels = _decoded(j)
    _check_tones(j, channels, 40, 'the first tones')
    # The flagged packets held the tones: the receiver must hear nothing.
    first, last = silent_from + SETTLE_FRAMES, tone_from
    for channel in (0, 1):
        part = channels[channel][first * FRAME:last * FRAME]
        level = check_aac_tone.level_db(part)
        j.check(len(part) > RATE and level <= SILENT_DBFS,
                'channel %d is silent where the engine flagged its packets silent (frames %d to %d: %.1f dBFS)'
                % (channel, first, last, level))
    _check_tones(j, channels, tone_from + SETTLE_FRAMES, 'the tones after the silence')
    j.check(nothing_from > tone_from + SETTLE_FRAMES + 47, 'the tones after the silence lasted a second')


def journey_system_sound_polled(j):
    standin = StandIn(j.folder)
    w = _start_cast(j, standin, 'speakers', 'never')
    j.check(standin.when('start endpoint=0 int16 event-driven=1') is not None,
            'the capture runs on the default endpoint, event-driven')
    j.check(standin.when('events=never') is not None, 'the stand-in never sets the stream\'s event')
    j.check(standin.when('mute endpoint=0 1') is not None, 'the speakers are muted while their sound is cast')
    _wait_frames(j, 140, 30, 'three seconds of sound reach the receiver without an event')
    _stop_cast(j, w)
    j.check(j.wait_for(lambda: standin.when('mute endpoint=0 0') is not None, 10),
            'the speakers are unmuted when the cast ends')
    _check_tones(j, _decoded(j), 40, 'the tones')
