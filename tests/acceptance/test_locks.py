"""Locks that other processes hold: nothing that a reader of the board can
lock holds a nightly run for good, and a run that waits can be ended."""

import fcntl
import signal
import subprocess
import time

from harness import CommitsHeld, command
from boards import YesterdaysBoard


class ReadersLocks(YesterdaysBoard):

    def test_a_lock_on_yesterdays_bulletin_holds_nothing(self):
        # Any user who may read a bulletin may lock it; the run replaces it
        # all the same, without waiting.
        for name in ("bullet2.clr", "bullet2.bbs"):
            for kind in (fcntl.LOCK_EX, fcntl.LOCK_SH):
                with self.subTest(name=name, kind=kind):
                    with open(self.path("display", name), "rb") as reader:
                        fcntl.flock(reader, kind)
                        process = subprocess.Popen(command([], "1995-03-06"), cwd=self.dir,
                                                   stdout=subprocess.DEVNULL,
                                                   stderr=subprocess.PIPE)
                        try:
                            _, stderr = process.communicate(timeout=30)
                        finally:
                            if process.poll() is None:
                                process.kill()
                                process.wait()
                    self.assertEqual(process.returncode, 0, stderr)
                    self.assert_bulletins([(b"Ann", b"03/01")])
                    self.write("display/bullet2.clr", b"yesterday's colour screen")
                    self.write("display/bullet2.bbs", b"yesterday's plain screen")

    def test_a_directory_lock_held_for_good_ends_the_run_with_error_5(self):
        held = CommitsHeld(self.path("display"))
        self.addCleanup(held.release)
        started = time.monotonic()
        result = self.run_morvane()
        waited = time.monotonic() - started
        self.assertEqual(result.returncode, 5, result.stderr)
        self.assertIn(b"cannot replace display/bullet2.clr: waited 10 seconds for display/, "
                      b"which another process keeps locked\r\n", result.stderr)
        self.assertGreaterEqual(waited, 10)
        self.assert_yesterdays()
        self.assertEqual(self.listing("display"), ["bullet2.bbs", "bullet2.clr"])

    def test_a_run_waiting_for_the_lock_ends_on_break_terminate_and_hangup(self):
        for sent, status in ((signal.SIGINT, 255), (signal.SIGTERM, -signal.SIGTERM),
                             (signal.SIGHUP, -signal.SIGHUP)):
            with self.subTest(signal=sent.name):
                try:
                    process = self.start_blocked()
                    process.send_signal(sent)
                    process.communicate(timeout=30)
                finally:
                    self.held.release()
                self.assertEqual(process.returncode, status)
                self.assert_yesterdays()
                self.assertEqual(self.listing("display"), ["bullet2.bbs", "bullet2.clr"])
