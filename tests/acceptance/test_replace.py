"""Bulletins replaced all or nothing: a replace that fails half-way, owners
and modes kept, runs killed at any point, many runs at once."""

import fcntl
import os
import signal
import stat
import subprocess
import threading
import unittest

from boards import NOBODY, YesterdaysBoard, needs_root
from expected import bulletins
from harness import TempDirTest, command
from test_generate import user

class AllOrNothing(YesterdaysBoard):

    @needs_root
    def test_a_failed_second_replace_keeps_both_old_bulletins(self):
        # In a sticky directory another user's file cannot be replaced: the
        # colour bulletin is nobody's and goes in, the plain one is root's.
        os.chmod(self.dir, 0o755)
        os.chmod(self.path("display"), 0o1777)
        os.chown(self.path("display/bullet2.clr"), NOBODY, NOBODY)
        for name in ("display/bullet2.clr", "display/bullet2.bbs"):
            os.chmod(self.path(name), 0o666)
        result = self.as_nobody()
        self.assertEqual(result.returncode, 5)
        self.assertIn(b"cannot replace", result.stderr)
        self.assert_yesterdays()
        self.assertEqual(self.listing("display"), ["bullet2.bbs", "bullet2.clr"])

    @needs_root
    def test_a_bulletin_the_run_may_not_write_is_access_denied_not_read_only(self):
        os.chmod(self.path("display"), 0o777)
        result = self.as_nobody()  # root's bulletins, owner-write on
        self.assertEqual(result.returncode, 5)
        self.assertIn(b"display/bullet2.clr: access denied", result.stderr)
        self.assert_yesterdays()

    @needs_root
    def test_the_old_owner_group_and_mode_are_kept(self):
        for name in ("display/bullet2.clr", "display/bullet2.bbs"):
            os.chown(self.path(name), 1234, 5678)
            os.chmod(self.path(name), 0o640)
        result = self.run_morvane()
        self.assertEqual(result.returncode, 0)
        self.assert_bulletins([(b"Ann", b"03/01")])
        for name in ("display/bullet2.clr", "display/bullet2.bbs"):
            info = os.stat(self.path(name))
            self.assertEqual((info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)),
                             (1234, 5678, 0o640), name)

    @needs_root
    def test_an_owner_that_cannot_be_kept_is_told(self):
        os.chmod(self.dir, 0o755)
        os.chmod(self.path("display"), 0o777)
        for name in ("display/bullet2.clr", "display/bullet2.bbs"):
            os.chmod(self.path(name), 0o666)
        result = self.as_nobody()
        self.assertEqual(result.returncode, 0)
        self.assert_bulletins([(b"Ann", b"03/01")])
        for name in ("bullet2.clr", "bullet2.bbs"):
            self.assertIn(b"morvane: cannot keep the owner of display/" + name.encode(),
                          result.stderr)

class KilledRuns(YesterdaysBoard):

    def test_a_killed_run_leaves_nothing_that_lasts(self):
        for number in (signal.SIGKILL, signal.SIGQUIT, signal.SIGALRM, signal.SIGUSR1,
                       signal.SIGXCPU, signal.SIGTERM, signal.SIGHUP, signal.SIGIO,
                       signal.SIGSTKFLT, signal.SIGRTMIN, signal.SIGRTMAX):
            with self.subTest(signal=number.name):
                process = self.start_blocked()
                process.send_signal(number)
                process.communicate(timeout=30)
                self.assertEqual(process.returncode, -number)
                self.held.release()
                self.assert_yesterdays()
                self.assertEqual(self.listing("display"), ["bullet2.bbs", "bullet2.clr"])
        self.assertEqual(self.run_morvane().returncode, 0)
        self.assert_bulletins([(b"Ann", b"03/01")])

    def test_stale_temporaries_are_swept_unless_held(self):
        # What an older run, or one on a file system without unnamed files, left.
        for name in (".bullet2.clr.Ab12Cd", ".bullet2.bbs.zzzzzz", ".bullet2.clr.held00",
                     ".bullet2.clr.old", ".bullet2.clr.Ab12Cd7", "bullet2.clr.Ab12Cd"):
            self.write("display/" + name, b"debris")
        self.write(".MORVANE.CFG.Ab12Cd", b"what a killed set-up left")
        held = os.open(self.path("display/.bullet2.clr.held00"), os.O_RDONLY)
        self.addCleanup(os.close, held)
        fcntl.flock(held, fcntl.LOCK_SH)
        self.assertEqual(self.run_morvane().returncode, 0)
        self.assertEqual(self.listing(), ["MORVANE.CFG", "WORK", "display"])
        self.assertEqual(self.listing("display"),
                         [".bullet2.clr.Ab12Cd7", ".bullet2.clr.held00", ".bullet2.clr.old",
                          "bullet2.bbs", "bullet2.clr", "bullet2.clr.Ab12Cd"])

    def test_twenty_runs_at_once(self):
        self.users(b"".join(user(b"User %d" % i, b"03/01/70") for i in range(3000)))
        runs = [subprocess.Popen(command([], "1995-03-06"), cwd=self.dir, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE) for _ in range(20)]
        for run in runs:
            _, stderr = run.communicate(timeout=120)
            self.assertEqual(run.returncode, 0, stderr)
        self.assert_bulletins([(b"User %d" % i, b"03/01") for i in range(3000)])

class OverlappingRuns(TempDirTest):

    def test_runs_at_once_never_hide_a_bulletin_and_leave_one_runs_pair(self):
        # Two boards' runs write the same bulletins from different user files.
        display = self.path("display")
        os.mkdir(display)
        for board, name in (("a", b"Ann"), ("b", b"Bob")):
            self.write(board + "/MORVANE.CFG",
                       display.encode() + b"/bullet2\r\nBoard\r\nWORK\r\n")
            self.write(board + "/WORK/SFUSERS.DAT",
                       b"".join(user(name + b" %d" % i, b"03/01/70") for i in range(300)))
        pairs = [bulletins([(name + b" %d" % i, b"03/01") for i in range(300)])
                 for name in (b"Ann", b"Bob")]
        self.assertEqual(self.run_morvane(cwd=self.path("a")).returncode, 0)
        missing = []
        stop = []

        def poll():
            while not stop:
                for name in ("bullet2.clr", "bullet2.bbs"):
                    try:
                        os.close(os.open(os.path.join(display, name), os.O_RDONLY))
                    except FileNotFoundError:
                        missing.append(name)

        reader = threading.Thread(target=poll)
        reader.start()
        try:
            runs = [subprocess.Popen(command([], "1995-03-06"), cwd=self.path("ab"[i % 2]),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                    for i in range(40)]
            for run in runs:
                _, stderr = run.communicate(timeout=120)
                self.assertEqual(run.returncode, 0, stderr)
        finally:
            stop.append(True)
            reader.join()
        self.assertEqual(missing, [])
        pair = (self.read("display/bullet2.clr"), self.read("display/bullet2.bbs"))
        self.assertIn(pair, pairs)
        self.assertEqual(self.listing("display"), ["bullet2.bbs", "bullet2.clr"])


if __name__ == "__main__":
    unittest.main()
