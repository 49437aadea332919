"""Shared start of the native checks: `<out-dir> -- <command...>`.

The command (a Wine test executable) runs with VZ_TEST_ARTIFACTS=<out-dir>,
emptied first, and writes the files the check then reads.
"""
import os
import shutil
import subprocess


def run_writer(argv):
    """Runs the writing command of argv; returns the output folder."""
    sep = argv.index("--")
    out_dir, command = argv[0], argv[sep + 1:]
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    subprocess.run(command, check=True, env=dict(os.environ, VZ_TEST_ARTIFACTS=out_dir))
    return out_dir
