"""Boards that the suites share: yesterday's bulletins in place, and a copy
of the program that other accounts can start."""

import atexit
import os
import shutil
import subprocess
import tempfile
import unittest

from harness import MORVANE, CommitsHeld, command
from test_generate import Board, user

IS_ROOT = os.geteuid() == 0
NOBODY = 65534
needs_root = unittest.skipUnless(IS_ROOT, "needs root (chown, mknod or another user's rights)")

_program = []


def program_for_other_accounts():
    """A copy of the program that another account can start: the build may
    lie where only its owner can go (a clone in /root). Made once, removed
    when the suite ends."""
    if not _program:
        folder = tempfile.mkdtemp(prefix="morvane-program-")
        atexit.register(shutil.rmtree, folder, True)
        os.chmod(folder, 0o755)
        _program.append(shutil.copy(MORVANE, folder))
    return _program[0]


def as_nobody():
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)


class YesterdaysBoard(Board):
    """A board with yesterday's bulletins and a March birthday today."""

    def setUp(self):
        super().setUp()
        self.write("display/bullet2.clr", b"yesterday's colour screen")
        self.write("display/bullet2.bbs", b"yesterday's plain screen")
        self.users(user(b"Ann", b"03/01/60"))

    def assert_yesterdays(self):
        self.assertEqual(self.read("display/bullet2.clr"), b"yesterday's colour screen")
        self.assertEqual(self.read("display/bullet2.bbs"), b"yesterday's plain screen")

    def as_nobody(self, **kwargs):
        """Runs the program as nobody, who must be able to reach the board."""
        os.chmod(self.dir, 0o755)
        return self.run_morvane(preexec=as_nobody, program=program_for_other_accounts(), **kwargs)

    def start_blocked(self, **kwargs):
        """Starts a nightly run that has written both new bulletins and
        waits to put them in place, as while another run commits."""
        self.held = CommitsHeld(self.path("display"))
        self.addCleanup(self.held.release)
        process = subprocess.Popen(command([], "1995-03-06"), cwd=self.dir,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        self.held.wait_for(process.pid)
        return process
