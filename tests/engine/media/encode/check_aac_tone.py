#!/usr/bin/env python3
"""Decodes the casting sound with a decoder not written here.

  check_aac_tone.py <out-dir> -- <command that writes the .aac files...>

Runs the command (the Wine test executable) with VZ_TEST_ARTIFACTS=<out-dir>,
then for each ADTS file named sine_<rate>_<channels>_<hz>.aac asks ffprobe for
its stream and decodes it with ffmpeg: AAC-LC at the source's rate and channel
count, no decoder errors, and the tone's frequency read back from the
decoded samples (zero crossings of the middle second) within 1 %.
"""
import os
import re
import struct
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
from artifact_run import run_writer  # noqa: E402

EXPECTED = ["sine_48000_2_1000.aac", "sine_44100_2_1000.aac",
            "sine_8000_2_440.aac", "sine_48000_8_1000.aac"]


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


def tone_frequency(samples, rate):
    # The middle second: away from the encoder's start-up and the end.
    start = len(samples) // 4
    window = samples[start:start + rate]
    peak = max(abs(s) for s in window)
    if peak < 1000:
        raise AssertionError("decoded sound is silent (peak %d)" % peak)
    crossings = sum(1 for a, b in zip(window, window[1:]) if (a < 0) != (b < 0))
    return crossings / 2.0 * rate / len(window)


def check_files(out_dir, names):
    """Checks each named file; prints one line per file, returns the failures."""
    failures = 0
    for name in names:
        path = os.path.join(out_dir, name)
        rate, channels, hz = map(int, re.match(r"sine_(\d+)_(\d+)_(\d+)", name).groups())
        try:
            if not os.path.exists(path):
                raise AssertionError("not written")
            info = probe(path)
            assert info["codec_name"] == "aac", info
            assert info["profile"] == "LC", info
            assert int(info["sample_rate"]) == rate, info
            assert int(info["channels"]) == channels, info
            measured = tone_frequency(decode_mono(path), rate)
            assert abs(measured - hz) <= hz * 0.01, "tone %.1f Hz, want %d" % (measured, hz)
            print("ok   %s: %s, %.1f Hz" % (name, info, measured))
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
