#!/usr/bin/env python3
"""Decodes the cast pictures with a decoder not written here.

  check_cast_streams.py <out-dir> -- <command that writes the streams...>

Runs the command (the Wine test executable) with VZ_TEST_ARTIFACTS=<out-dir>.
For each <name>.h264 with its <name>.txt ("width height pictures") it asks
ffprobe for the stream, decodes every picture with ffmpeg (errors are
fatal), and reads the test pattern's frame counter back from the decoded
luma: 16 blocks, each clearly black or white, counters never going back and
moving on over the stream.
"""
import os
import shutil
import subprocess
import sys

EXPECTED = ["cast_desktop_plain", "cast_desktop_encrypted", "cast_window", "cast_desktop_stalled"]
BITS = 16


def read_counter(frame, width, height):
    value = 0
    half = max(1, int(0.35 / 18.0 * width) // 2)
    for i in range(BITS):
        cx = int((i + 1.5) / 18.0 * width)
        cy = int(0.30 * height)
        samples = [frame[(cy + dy) * width + cx + dx]
                   for dy in (-half, 0, half) for dx in (-half, 0, half)]
        mean = sum(samples) / len(samples)
        if 60 < mean < 190:
            return None
        value = (value << 1) | (1 if mean >= 190 else 0)
    return value


def check(path, width, height, pictures):
    probe = subprocess.run(
        ["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
         "-show_entries", "stream=codec_name,width,height,nb_read_frames",
         "-of", "default=noprint_wrappers=1", path],
        check=True, capture_output=True, text=True).stdout
    info = dict(line.split("=", 1) for line in probe.split())
    assert info["codec_name"] == "h264", info
    assert int(info["width"]) == width and int(info["height"]) == height, info
    assert int(info["nb_read_frames"]) == pictures, (info, pictures)
    run = subprocess.run(
        ["ffmpeg", "-v", "error", "-xerror", "-i", path, "-f", "rawvideo",
         "-pix_fmt", "gray", "-"], capture_output=True)
    if run.returncode != 0 or run.stderr.strip():
        raise AssertionError("ffmpeg: %s" % run.stderr.decode(errors="replace"))
    size = width * height
    frames = [run.stdout[i:i + size] for i in range(0, len(run.stdout), size)]
    assert len(frames) == pictures, (len(frames), pictures)
    counters = []
    for n, frame in enumerate(frames):
        value = read_counter(frame, width, height)
        assert value is not None, "picture %d: counter blocks unclear" % n
        counters.append(value)
    assert counters == sorted(counters), "counter went back: %s" % counters
    assert counters[-1] > counters[0], "pattern never moved: %s" % counters
    return counters


def main():
    out_dir = sys.argv[1]
    command = sys.argv[sys.argv.index("--") + 1:]
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    env = dict(os.environ, VZ_TEST_ARTIFACTS=out_dir)
    status = subprocess.run(command, env=env).returncode
    if status != 0:
        print("test executable failed with %d" % status)
        return 1
    for name in EXPECTED:
        with open(os.path.join(out_dir, name + ".txt")) as f:
            width, height, pictures = (int(v) for v in f.read().split())
        counters = check(os.path.join(out_dir, name + ".h264"), width, height, pictures)
        print("%s: %d pictures %dx%d decoded, counter %d..%d" %
              (name, pictures, width, height, counters[0], counters[-1]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
