#!/usr/bin/env python3
"""Decodes the cast pictures with a decoder not written here.

  check_cast_streams.py <out-dir> -- <command that writes the streams...>

Runs the command (the Wine test executable) with VZ_TEST_ARTIFACTS=<out-dir>.
For each <name>.h264 with its <name>.txt ("width height pictures") it asks
ffprobe for the stream, decodes every picture with ffmpeg (errors are
fatal), and reads the test pattern's frame counter back from the decoded
luma: 16 blocks, each clearly black or white, counters never going back and
moving on over the stream.

A screen grab taken while the pattern window's new picture reaches the screen
may be torn along one line: above it one counter, below it the other (Wine
puts a window's pixels on the X screen while a grab can read them). Such a
picture is taken only when every row of blocks reads clearly, the rows above
the line all give one counter and those below all give its neighbour.
"""
import os
import shutil
import subprocess
import sys

EXPECTED = ["cast_desktop_plain", "cast_desktop_encrypted", "cast_window", "cast_desktop_stalled"]
BITS = 16


def block_half(width):
    return max(1, int(0.35 / 18.0 * width) // 2)


def read_bits(frame, width, height, dys, dxs):
    value = 0
    cy = int(0.30 * height)
    for i in range(BITS):
        cx = int((i + 1.5) / 18.0 * width)
        samples = [frame[(cy + dy) * width + cx + dx] for dy in dys for dx in dxs]
        mean = sum(samples) / len(samples)
        if 60 < mean < 190:
            return None
        value = (value << 1) | (1 if mean >= 190 else 0)
    return value


def read_counter(frame, width, height):
    half = block_half(width)
    return read_bits(frame, width, height, (-half, 0, half), (-half, 0, half))


def read_torn_counters(frame, width, height):
    """(upper, lower) counters of a picture torn across the counter blocks,
    or None unless it is one clean tear between two neighbouring counters."""
    half = block_half(width)
    dxs = (-half // 2, 0, half // 2)
    rows = [read_bits(frame, width, height, (dy,), dxs)
            for dy in range(-half * 3 // 4, half * 3 // 4 + 1)]
    # Only a few rows on the line itself may be unclear (the coding blurs it).
    split = [n for n, value in enumerate(rows) if value is None]
    if split:
        if len(split) > max(1, half // 4) or split[-1] - split[0] != len(split) - 1:
            return None
        if split[0] == 0 or split[-1] == len(rows) - 1:
            return None
        rows = rows[:split[0]] + rows[split[-1] + 1:]
    changes = [n for n in range(1, len(rows)) if rows[n] != rows[n - 1]]
    if len(changes) != 1:
        return None
    upper, lower = rows[0], rows[-1]
    if abs(upper - lower) != 1:
        return None
    return upper, lower


def pattern(width, height, bands):
    """Luma of the counter blocks; bands: (first row, counter or None for
    grey) top down."""
    frame = bytearray([128]) * (width * height)
    half = int(0.35 / 18.0 * width)
    cy = int(0.30 * height)
    for y in range(cy - half, cy + half):
        counter = [c for first, c in bands if first <= y][-1]
        for i in range(BITS):
            luma = 128 if counter is None else 255 * ((counter >> (BITS - 1 - i)) & 1)
            cx = int((i + 1.5) / 18.0 * width)
            frame[y * width + cx - half:y * width + cx + half] = bytes([luma]) * (2 * half)
    return bytes(frame)


def check_tear_reading():
    """The tear reading takes only one tear between neighbouring counters."""
    width, height = 640, 360
    cy = int(0.30 * height)
    cases = [
        ([(0, 0x1234)], 0x1234, None),
        ([(0, 0x00f4), (cy + 3, 0x00f3)], None, (0x00f4, 0x00f3)),
        ([(0, 0x0100), (cy - 4, 0x0101)], None, (0x0100, 0x0101)),
        ([(0, 0x00f4), (cy + 3, 0x00f2)], None, None),  # not neighbours
        ([(0, 0x00f4), (cy - 2, 0x00f0), (cy + 2, 0x00f5)], None, None),  # two tears
        ([(0, 0x00f4), (cy, None), (cy + 1, 0x00f3)], None, (0x00f4, 0x00f3)),  # on the line
        ([(0, 0x00f4), (cy - 1, None), (cy + 1, 0x00f3)], None, None),  # smeared
        ([(0, None), (cy + 1, 0x00f3)], None, None),  # grey top
        ([(0, None), (cy - 4, 0x00f4), (cy + 3, 0x00f3)], None, None),  # grey edge
        ([(0, 0x8000), (cy, 0x7fff)], None, (0x8000, 0x7fff)),  # every bit changes
    ]
    for bands, whole, torn in cases:
        frame = pattern(width, height, bands)
        assert read_counter(frame, width, height) == whole, bands
        if whole is None:
            assert read_torn_counters(frame, width, height) == torn, bands
    # A torn picture with one block gone grey is no tear.
    frame = bytearray(pattern(width, height, [(0, 0x00f4), (cy + 3, 0x00f3)]))
    half = int(0.35 / 18.0 * width)
    cx = int(1.5 / 18.0 * width)
    for y in range(cy - half, cy + half):
        frame[y * width + cx - half:y * width + cx + half] = bytes([128]) * (2 * half)
    assert read_torn_counters(bytes(frame), width, height) is None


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
    # Each picture as (lowest, highest) counter it shows: equal unless torn.
    counters = []
    torn = []
    for n, frame in enumerate(frames):
        value = read_counter(frame, width, height)
        if value is not None:
            counters.append((value, value))
            continue
        pair = read_torn_counters(frame, width, height)
        assert pair is not None, "picture %d: counter blocks unclear" % n
        torn.append((n, pair))
        counters.append((min(pair), max(pair)))
    for end in (0, 1):
        values = [c[end] for c in counters]
        assert values == sorted(values), "counter went back: %s" % counters
    assert counters[-1][0] > counters[0][1], "pattern never moved: %s" % counters
    return [c[0] for c in counters], torn


def main():
    check_tear_reading()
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
        counters, torn = check(os.path.join(out_dir, name + ".h264"), width, height, pictures)
        print("%s: %d pictures %dx%d decoded, counter %d..%d%s" %
              (name, pictures, width, height, counters[0], counters[-1],
               "".join(", picture %d torn between %d and %d" % (n, upper, lower)
                       for n, (upper, lower) in torn)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
