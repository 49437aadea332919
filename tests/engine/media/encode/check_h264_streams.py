#!/usr/bin/env python3
"""Decodes the casting encoder's streams with a decoder not written here.

  check_h264_streams.py <out-dir> -- <command that writes the streams...>

Runs the command (the Wine test executable) with VZ_TEST_ARTIFACTS=<out-dir>,
then for each cast_<w>x<h>_<fps>_<n>.h264 beside its .yuv source: ffprobe
finds a Constrained Baseline H.264 stream of that size whose n pictures
decode, with a key picture exactly at every multiple of fps; ffmpeg's PSNR of
the decoded luma against the source is at least 30 dB.
"""
import glob
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
from artifact_run import run_writer  # noqa: E402

MIN_PSNR = 30.0


def run(args):
    return subprocess.run(args, check=True, capture_output=True, text=True)


def check(path):
    w, h, fps, n = map(int, re.search(r"cast_(\d+)x(\d+)_(\d+)_(\d+)\.h264$", path).groups())
    info = run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                "stream=codec_name,profile,width,height", "-of", "default=noprint_wrappers=1",
                path]).stdout
    stream = dict(line.split("=", 1) for line in info.splitlines() if "=" in line)
    assert stream["codec_name"] == "h264", stream
    assert stream["profile"] == "Constrained Baseline", stream
    assert (int(stream["width"]), int(stream["height"])) == (w, h), stream
    frames = run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                  "frame=key_frame", "-of", "csv=p=0", path]).stdout.split()
    assert len(frames) == n, "%d pictures decoded, %d sent" % (len(frames), n)
    keys = [i for i, k in enumerate(frames) if k.strip(",") == "1"]
    assert keys == list(range(0, n, fps)), "key pictures at %s" % keys
    # Decoded pictures as raw I420, then compared raw against raw so that
    # ffmpeg pairs them by position, not by the stream's time stamps.
    decoded = path[:-5] + ".decoded.yuv"
    run(["ffmpeg", "-v", "error", "-xerror", "-y", "-i", path, "-f", "rawvideo",
         "-pix_fmt", "yuv420p", decoded])
    picture = w * h + 2 * ((w + 1) // 2) * ((h + 1) // 2)
    assert os.path.getsize(decoded) == n * picture, "decoded size %d" % os.path.getsize(decoded)
    raw = ["-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "%dx%d" % (w, h)]
    psnr = subprocess.run(["ffmpeg", "-v", "info", "-nostats"] + raw + ["-i", decoded] + raw +
                          ["-i", path[:-5] + ".yuv", "-lavfi", "psnr", "-f", "null", "-"],
                          capture_output=True, text=True)
    match = re.search(r"PSNR y:([\d.]+|inf)", psnr.stderr)
    assert psnr.returncode == 0 and match, psnr.stderr[-500:]
    y = float(match.group(1))
    assert y >= MIN_PSNR, "luma PSNR %.1f dB" % y
    return "%s, %d pictures, keys %s, luma PSNR %.1f dB" % (stream["profile"], n, keys, y)


def main():
    out_dir = run_writer(sys.argv[1:])
    streams = sorted(glob.glob(os.path.join(out_dir, "cast_*.h264")))
    if not streams:
        print("FAIL no streams written")
        return 1
    failures = 0
    for path in streams:
        try:
            print("ok   %s: %s" % (os.path.basename(path), check(path)))
        except (AssertionError, KeyError, subprocess.CalledProcessError) as e:
            failures += 1
            print("FAIL %s: %s" % (os.path.basename(path), e))
    print("%d passed, %d failed" % (len(streams) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
