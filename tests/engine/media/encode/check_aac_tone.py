#!/usr/bin/env python3
"""Decodes the casting sound with a decoder not written here.

  check_aac_tone.py <out-dir> -- <command that writes the .aac files...>

Runs the command (the Wine test executable) with VZ_TEST_ARTIFACTS=<out-dir>,
then for each ADTS file asks ffprobe for its stream and decodes it with
ffmpeg: AAC-LC at the source's rate, no decoder errors, and
- sine_<rate>_<channels>_<hz>.aac: the tone's frequency read back from the
  decoded samples (zero crossings of the middle second) within 1 %, and its
  level within LEVEL_DB of the source's;
- tones_<rate>_<channels>_<hz>_<hz>...aac (a tone per channel, interleaved
  as a Windows mix of that many channels): each tone on the speaker that
  channel of the mix feeds (the decoder names them), and nothing on the
  decoded channels no input feeds;
- sweep_<rate>_<channels>_<from>_<to>.aac (a linear sweep over 2 s): the
  frequency and level of short windows along it, against the source's at
  that moment (the decoded sound lags the source by the encoder's delay).
The source is at half of full scale, -9.03 dBFS RMS.
"""
import math
import os
import re
import struct
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
from artifact_run import run_writer  # noqa: E402

EXPECTED = ["sine_48000_2_1000.aac", "sine_44100_2_1000.aac",
            "sine_8000_2_440.aac", "sine_48000_8_1000.aac",
            "sweep_48000_2_200_8000.aac", "tones_48000_2_1000_2500.aac",
            "tones_48000_4_1000_1500_2000_2500.aac"]
SOURCE_DB = 20 * math.log10(0.5 / math.sqrt(2))  # a sine at half of full scale
# The level of the tone itself (its line in the spectrum, so the coding
# noise around it does not count) against the source's. AAC at the caster's
# rates (48 kbit/s per channel at 48 kHz, 8 kbit/s at 8 kHz) keeps a steady
# tone's level within a few tenths of a dB; a mapping, gain or clipping
# fault moves it by more.
LEVEL_DB = 0.5
# A decoded channel no input feeds: below this, in dBFS RMS.
SILENT_DB = -60.0
SWEEP_SECONDS = 2.0
SWEEP_DELAY_SAMPLES = 1024  # the encoder's priming, which the decoder keeps
# Measured along the sweep: within 0.25 % of the source's frequency and
# -8.9 to -9.1 dBFS.
SWEEP_HZ_TOLERANCE = 0.01
SWEEP_LEVEL_DB = 0.5
# Where a Windows mix of n channels puts them (its default channel mask for
# n, in interleaving order).
WINDOWS_MIX = {1: ["FC"], 2: ["FL", "FR"], 3: ["FL", "FR", "FC"], 4: ["FL", "FR", "BL", "BR"],
               5: ["FL", "FR", "FC", "BL", "BR"], 6: ["FL", "FR", "FC", "LFE", "BL", "BR"],
               8: ["FL", "FR", "FC", "LFE", "BL", "BR", "SL", "SR"]}
# The decoder's layouts (ffprobe's channel_layout), channels in decoded order.
DECODED_LAYOUTS = {"mono": ["FC"], "stereo": ["FL", "FR"], "3.0": ["FL", "FR", "FC"],
                   "4.0": ["FL", "FR", "FC", "BC"], "quad": ["FL", "FR", "BL", "BR"],
                   "5.0": ["FL", "FR", "FC", "BL", "BR"], "5.1": ["FL", "FR", "FC", "LFE", "BL", "BR"],
                   "7.1": ["FL", "FR", "FC", "LFE", "BL", "BR", "SL", "SR"]}


def probe(path):
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
         "stream=codec_name,profile,sample_rate,channels,channel_layout", "-of",
         "default=noprint_wrappers=1", path],
        check=True, capture_output=True, text=True).stdout
    return dict(line.split("=", 1) for line in out.split())


def decode(path, channels):
    """The decoded samples, one list per channel."""
    run = subprocess.run(
        ["ffmpeg", "-v", "error", "-xerror", "-i", path, "-map", "0:a:0",
         "-f", "s16le", "-acodec", "pcm_s16le", "-"],
        capture_output=True)
    if run.returncode != 0 or run.stderr.strip():
        raise AssertionError("ffmpeg: %s" % run.stderr.decode(errors="replace"))
    data = run.stdout
    count = len(data) // (2 * channels) * channels
    samples = struct.unpack("<%dh" % count, data[: count * 2])
    return [list(samples[c::channels]) for c in range(channels)]


def frequency(window, rate):
    peak = max(abs(s) for s in window)
    if peak < 1000:
        raise AssertionError("decoded sound is silent (peak %d)" % peak)
    crossings = sum(1 for a, b in zip(window, window[1:]) if (a < 0) != (b < 0))
    return crossings / 2.0 * rate / len(window)


def level_db(window):
    """dBFS RMS of everything in the window."""
    rms = math.sqrt(sum(s * s for s in window) / len(window)) / 32768.0
    return 20 * math.log10(max(rms, 1e-9))


def tone_level_db(window, rate, hz):
    """dBFS RMS of the tone at hz alone: its Fourier coefficient over the
    window (a whole number of cycles when the window is a second long)."""
    step = 2 * math.pi * hz / rate
    re_sum = sum(s * math.cos(step * n) for n, s in enumerate(window))
    im_sum = sum(s * math.sin(step * n) for n, s in enumerate(window))
    amplitude = 2 * math.hypot(re_sum, im_sum) / len(window) / 32768.0
    return 20 * math.log10(max(amplitude / math.sqrt(2), 1e-9))


def middle_second(samples, rate):
    # Away from the encoder's start-up and the end.
    start = len(samples) // 4
    return samples[start:start + rate]


def check_tone(samples, rate, hz, want_db):
    window = middle_second(samples, rate)
    measured, level = frequency(window, rate), tone_level_db(window, rate, hz)
    assert abs(measured - hz) <= hz * 0.01, "tone %.1f Hz, want %d" % (measured, hz)
    assert abs(level - want_db) <= LEVEL_DB, \
        "tone level %.2f dBFS, the source's %.2f (tolerance %.1f dB)" % (level, want_db, LEVEL_DB)
    return "%.1f Hz, %.2f dBFS" % (measured, level)


def check_tones(channels_out, layout, rate, tones):
    """Each tone on the decoded channel its mix position names; silence on
    the others."""
    names = DECODED_LAYOUTS.get(layout)
    assert names is not None and len(names) == len(channels_out), \
        "decoded layout %r (%d channels)" % (layout, len(channels_out))
    fed = WINDOWS_MIX[len(tones)]
    missing = [name for name in fed if name not in names]
    assert not missing, "no %s in the decoded layout %s %s" % (", ".join(missing), layout, names)
    seen = []
    for name, hz in zip(fed, tones):
        seen.append("%s %s" % (name, check_tone(channels_out[names.index(name)], rate, hz, SOURCE_DB)))
    for index, name in enumerate(names):
        if name not in fed:
            level = level_db(middle_second(channels_out[index], rate))
            assert level <= SILENT_DB, "%s (fed by no input) carries %.1f dBFS" % (name, level)
            seen.append("%s silent" % name)
    return ", ".join(seen)


def check_sweep(samples, rate, f0, f1):
    # Windows of 2048 samples along the sweep (its frequency changes by
    # 3.9 Hz per ms: the zero crossings give the one at the window's middle).
    size = 2048
    seen = []
    for tenth in range(2, 19, 2):
        middle = int(tenth / 10.0 * rate)
        window = samples[middle - size // 2:middle + size // 2]
        if len(window) < size:
            continue
        source_t = (middle - SWEEP_DELAY_SAMPLES) / float(rate)
        want = f0 + (f1 - f0) * source_t / SWEEP_SECONDS
        got, level = frequency(window, rate), level_db(window)
        seen.append("%.0f/%.0f Hz %.1f dB" % (got, want, level))
        assert abs(got - want) <= want * SWEEP_HZ_TOLERANCE, \
            "at %.1f s: %.1f Hz, want %.1f (%s)" % (middle / float(rate), got, want, seen)
        assert abs(level - SOURCE_DB) <= SWEEP_LEVEL_DB, \
            "at %.1f s: level %.2f dBFS, source %.2f (%s)" % (middle / float(rate), level, SOURCE_DB, seen)
    assert len(seen) >= 8, "decoded sweep too short: %d samples" % len(samples)
    return ", ".join(seen)


def check_files(out_dir, names):
    """Checks each named file; prints one line per file, returns the failures."""
    failures = 0
    for name in names:
        path = os.path.join(out_dir, name)
        fields = re.match(r"(sine|sweep|tones)_(\d+)_(\d+)((?:_\d+)+)\.aac$", name).groups()
        kind, rate, channels = fields[0], int(fields[1]), int(fields[2])
        hz = [int(f) for f in fields[3].split("_")[1:]]
        try:
            if not os.path.exists(path):
                raise AssertionError("not written")
            info = probe(path)
            assert info["codec_name"] == "aac", info
            assert info["profile"] == "LC", info
            assert int(info["sample_rate"]) == rate, info
            decoded = int(info["channels"])
            if kind == "tones":
                assert len(hz) == channels, "one tone per channel in the name"
                out = decode(path, decoded)
                figures = check_tones(out, info.get("channel_layout"), rate, hz)
            else:
                assert decoded == channels, info
                first = decode(path, decoded)[0]
                if kind == "sine":
                    figures = check_tone(first, rate, hz[0], SOURCE_DB)
                else:
                    figures = check_sweep(first, rate, hz[0], hz[1])
            print("ok   %s: %s, %s" % (name, info, figures))
        except (AssertionError, KeyError, subprocess.CalledProcessError) as e:
            failures += 1
            print("FAIL %s: %s" % (name, e))
    return failures


def main():
    out_dir = run_writer(sys.argv[1:])
    failures = check_files(out_dir, EXPECTED)
    print("%d passed, %d failed" % (len(EXPECTED) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
