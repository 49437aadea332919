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
PRIMING = 1024  # the encoder's delay, which the decoder keeps
# What the stand-in plays (standin_signal.h): a sine's peak level.
TONES = ((0, 1000.0, -12.0), (1, 2500.0, -18.0))
SILENT_DBFS = -60.0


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

    def found(self, text):
        """(ms since 1970, position or None) of every log line holding text."""
        out = []
        for line in self.lines():
            if text in line:
                position = line.rsplit('position=', 1)[1] if 'position=' in line else None
                out.append((float(line.split(' ', 1)[0]), int(position) if position else None))
        return out

    def when(self, text):
        """Time (ms since 1970) of the first log line holding text, or None."""
        found = self.found(text)
        return found[0][0] if found else None

    def wait(self, j, text, count=1):
        """(time, position) of the count-th line holding text, once logged."""
        j.check(j.wait_for(lambda: len(self.found(text)) >= count, 10), 'the stand-in logged "%s"' % text)
        return self.found(text)[count - 1]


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


def _check_tones(j, channels, start, what):
    """Both tones in the second of decoded sound from sample start."""
    for channel, hz, dbfs in TONES:
        window = channels[channel][start:start + RATE]
        j.check(len(window) == RATE, '%s: a second of decoded sound from sample %d' % (what, start))
        got_hz = check_aac_tone.frequency(window, RATE)
        # The tone's own line in the spectrum, as a sine's peak reads.
        got_db = check_aac_tone.tone_level_db(window, RATE, hz) + 3.0103
        j.check(abs(got_hz - hz) <= hz * 0.01 and abs(got_db - dbfs) <= 1.0,
                '%s: channel %d %.1f Hz at %.2f dBFS (played %.0f Hz at %.0f dBFS)'
                % (what, channel, got_hz, got_db, hz, dbfs))


def _nothing_after(j, at, position, what):
    """Once 1.5 s have passed since the stand-in logged a change at `at`, the
    receiver holds no frame made of sound the engine gave after it: at most
    the frames of the `position` frames it had given by then (the last one
    the encoder had begun included). A count, not a time: a loaded machine
    may deliver the earlier frames late."""
    j.wait_for(lambda: time.time() * 1000 >= at + 1500, 10)  # the window the sound would have needed
    frames, allowed = _audio_frames(j.receiver), position // FRAME + 1
    j.check(frames <= allowed, '%s: %d frames at the receiver 1.5 s later, of the %d frames\' worth of sound '
            'the engine gave before (%d allowed)' % (what, frames, position, allowed))


def _start_cast(j, standin, endpoints, events):
    j.start(env=standin.env(endpoints, events),
            prepare=lambda prefix: install_standin.install(prefix, j.args.audio_standin))
    open(standin.control, 'a').close()
    # Start-up time is journeys.startup's to judge; here a loaded machine
    # may take longer than a user's 10 s to show the window.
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

    # The stream's positions at each change (the engine's log) place it in
    # the decoded sound: nothing is dropped before the mute below, and the
    # decoder keeps the encoder's priming of one frame.
    _wait_frames(j, 140, 30, 'three seconds of sound reach the receiver')
    standin.command('play silent')
    _, silent_at = standin.wait(j, 'play silent')
    _wait_frames(j, silent_at // FRAME + 120, 30, 'frames go on while the engine flags its packets silent')
    standin.command('play tone')
    _, tone_at = standin.wait(j, 'play tone')
    _wait_frames(j, tone_at // FRAME + 100, 30, 'frames go on when the tones play again')

    standin.command('play nothing')
    when, nothing_at = standin.wait(j, 'play nothing')
    _nothing_after(j, when, nothing_at, 'nothing plays')
    resumed = _audio_frames(j.receiver)
    standin.command('play tone')
    _wait_frames(j, resumed + 40, 15, 'frames come again when sound plays')

    standin.command('mute zade 1')
    when, muted_at = standin.wait(j, 'notified endpoint=1 muted=1')
    j.check(standin.when('notified endpoint=1 muted=1 volume=1.000 callbacks=1') is not None,
            'the mute reaches the callback the capture registered')
    _nothing_after(j, when, muted_at, 'the ZADE-Media endpoint is muted')
    unmuted = _audio_frames(j.receiver)
    standin.command('mute zade 0')
    _wait_frames(j, unmuted + 40, 15, 'frames come again once the endpoint is unmuted')
    standin.command('volume zade 0.4')
    standin.wait(j, 'notified endpoint=1 muted=0 volume=0.400 callbacks=1')
    level_from = _audio_frames(j.receiver)
    _wait_frames(j, level_from + 20, 10, 'a volume change reaches the callback and does not stop the frames')
    _stop_cast(j, w)

    channels = _decoded(j)
    _check_tones(j, channels, 40 * FRAME, 'the first tones')
    # The flagged packets held the tones: the receiver must hear nothing. Two
    # frames of margin each side: a coded frame overlaps its neighbours.
    first, last = silent_at + PRIMING + 2 * FRAME, tone_at + PRIMING - 2 * FRAME
    for channel in (0, 1):
        part = channels[channel][first:last]
        level = check_aac_tone.level_db(part)
        j.check(len(part) > RATE and level <= SILENT_DBFS,
                'channel %d is silent where the engine flagged its packets silent (samples %d to %d: %.1f dBFS)'
                % (channel, first, last, level))
    j.check(nothing_at - tone_at >= RATE + 4 * FRAME, 'the tones after the silence lasted over a second')
    _check_tones(j, channels, tone_at + PRIMING + 2 * FRAME, 'the tones after the silence')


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
    _check_tones(j, _decoded(j), 40 * FRAME, 'the tones')
