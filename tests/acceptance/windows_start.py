"""Whether the Windows programs of the build under test can start on this
machine, and the time they may take. A 32-bit build names a probe program
(WINDOWS_PROBE) that only says it started: where it cannot start (a kernel
without 32-bit emulation, wine without its 32-bit half), the tests that run
programs are skipped with that reason. A 64-bit build names none, and its
tests always run. TIME_FACTOR (an integer, 1 by default) stretches every
time limit, for a machine that runs the programs through an emulator.

Run as a program, it starts the program it is given under wine-run, or
says why it cannot and exits with status 77, which CTest counts as skipped."""

import functools
import os
import subprocess
import sys
import unittest

TIME_FACTOR = int(os.environ.get("TIME_FACTOR", "1"))
SKIPPED = 77


def seconds(limit):
    """A time limit, stretched by TIME_FACTOR."""
    return limit * TIME_FACTOR


@functools.lru_cache(maxsize=None)
def why_not():
    """None where the build's programs start here; otherwise the reason."""
    probe = os.environ.get("WINDOWS_PROBE")
    if not probe:
        return None
    try:
        result = subprocess.run([os.environ["WINE_RUN"], probe], capture_output=True,
                                stdin=subprocess.DEVNULL, timeout=seconds(120))
    except subprocess.TimeoutExpired:
        return "32-bit Windows programs cannot start on this machine: the probe did not end"
    if result.returncode == 0 and result.stdout.strip() == b"started":
        return None
    said = (result.stdout + result.stderr).decode(errors="replace").strip().splitlines()
    return ("32-bit Windows programs cannot start on this machine (status %d: %s)" %
            (result.returncode, " / ".join(said[-2:]) or "nothing said"))


def windows_path(path):
    """Wine's drive Z: is the Linux root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def skip_unless_programs_start():
    reason = why_not()
    if reason:
        raise unittest.SkipTest(reason)


if __name__ == "__main__":
    reason = why_not()
    if reason:
        print(reason)
        sys.exit(SKIPPED)
    os.execv(os.environ["WINE_RUN"], [os.environ["WINE_RUN"], *sys.argv[1:]])
