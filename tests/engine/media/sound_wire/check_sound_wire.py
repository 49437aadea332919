#!/usr/bin/env python3
"""The tone and the pictures a casting run put on the wire, checked natively.

  check_sound_wire.py <out-dir> -- <command that writes the files...>

Runs the command with VZ_TEST_ARTIFACTS=<out-dir>, then: every
sine_<rate>_<channels>_<hz>.aac decodes with ffmpeg to the tone (as
check_aac_tone.py checks it), and wire.h264 decodes without an error.
"""
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "encode"))
import check_aac_tone  # noqa: E402
from artifact_run import run_writer  # noqa: E402


def main():
    out_dir = run_writer(sys.argv[1:])
    failures = check_aac_tone.check_files(out_dir, ["sine_48000_2_1000.aac"])
    stream = os.path.join(out_dir, "wire.h264")
    run = subprocess.run(["ffmpeg", "-v", "error", "-xerror", "-i", stream, "-f", "null", "-"],
                         capture_output=True, text=True)
    if not os.path.exists(stream) or run.returncode != 0 or run.stderr.strip():
        failures += 1
        print("FAIL wire.h264: %s" % (run.stderr.strip() or "not written"))
    else:
        print("ok   wire.h264 decodes")
    print("%d passed, %d failed" % (2 - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
