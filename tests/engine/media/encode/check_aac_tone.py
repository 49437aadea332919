#!/usr/bin/env python3
"""Decodes the casting sound with a decoder not written here.

  check_aac_tone.py <out-dir> -- <command that writes the .aac files...>

Runs the command (the Wine test executable) with VZ_TEST_ARTIFACTS=<out-dir>,
then for each ADTS file asks ffprobe for its stream and decodes it with
ffmpeg: AAC-LC at the source's rate and channel count, no decoder errors, and
- sine_<rate>_<channels>_<hz>.aac: the tone's frequency read back from the
  decoded samples (zero crossings of the middle second) within 1 %, and its
  level within LEVEL_DB of the level measured for it;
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
            "sweep_48000_2_200_8000.aac"]
SOURCE_DB = 20 * math.log10(0.5 / math.sqrt(2))  # a sine at half of full scale
# Decoded levels measured (dBFS RMS); a run may differ by LEVEL_DB. The caster
# asks for the sample rate's number as bit/s per channel, so the 8 kHz tone
# is coded at 8 kbit/s per channel, which lifts it by about 0.9 dB.
MEASURED_DB = {"sine_48000_2_1000.aac": -9.06, "sine_44100_2_1000.aac": -9.04,
               "sine_8000_2_440.aac": -8.13, "sine_48000_8_1000.aac": -9.03}
LEVEL_DB = 0.5
SWEEP_SECONDS = 2.0
SWEEP_DELAY_SAMPLES = 1024  # the encoder's priming, which the decoder keeps
# Measured along the sweep: within 0.25 % of the source's frequency and
# -8.9 to -9.1 dBFS.
SWEEP_HZ_TOLERANCE = 0.01
SWEEP_LEVEL_DB = 0.5


def probe(path):
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
         "stream=codec_name,profile,sample_rate,channels", "-of",
         "default=noprint_wrappers=1", path],
        check=True, capture_output=True, text=True).stdout
    return dict(line.split("=", 1) for line in out.split())


def decode_mono(path):
    run = subprocess.run(
        ["ffmpeg", "-v", "error", "-xerror", "-i", path, "-map", "0:a:0",
         "-af", "pan=mono|c0=c0", "-f", "s16le", "-acodec", "pcm_s16le", "-"],
        capture_output=True)
    if run.returncode != 0 or run.stderr.strip():
        raise AssertionError("ffmpeg: %s" % run.stderr.decode(errors="replace"))
    data = run.stdout
    return struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])


def frequency(window, rate):
    peak = max(abs(s) for s in window)
    if peak < 1000:
        raise AssertionError("decoded sound is silent (peak %d)" % peak)
    crossings = sum(1 for a, b in zip(window, window[1:]) if (a < 0) != (b < 0))
    return crossings / 2.0 * rate / len(window)


def level_db(window):
    rms = math.sqrt(sum(s * s for s in window) / len(window)) / 32768.0
    return 20 * math.log10(max(rms, 1e-9))


def check_tone(samples, rate, hz, want_db):
    # The middle second: away from the encoder's start-up and the end.
    start = len(samples) // 4
    window = samples[start:start + rate]
    measured, level = frequency(window, rate), level_db(window)
    assert abs(measured - hz) <= hz * 0.01, "tone %.1f Hz, want %d" % (measured, hz)
    assert abs(level - want_db) <= LEVEL_DB, "level %.2f dBFS, measured before %.2f" % (level, want_db)
    return "%.1f Hz, %.2f dBFS" % (measured, level)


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
        kind, rate, channels, f0, f1 = re.match(
            r"(sine|sweep)_(\d+)_(\d+)_(\d+)(?:_(\d+))?", name).groups()
        rate, channels, f0 = int(rate), int(channels), int(f0)
        try:
            if not os.path.exists(path):
                raise AssertionError("not written")
            info = probe(path)
            assert info["codec_name"] == "aac", info
            assert info["profile"] == "LC", info
            assert int(info["sample_rate"]) == rate, info
            assert int(info["channels"]) == channels, info
            samples = decode_mono(path)
            if kind == "sine":
                figures = check_tone(samples, rate, f0, MEASURED_DB[name])
            else:
                figures = check_sweep(samples, rate, f0, int(f1))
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
