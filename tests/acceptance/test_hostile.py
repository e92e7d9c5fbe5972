"""The nightly run and set-up on a hostile host: closed descriptors, pasted
answers, a replace that fails half-way, other owners, special files and
links, killed runs, ignored signals and a configuration that never ends."""

import fcntl
import os
import signal
import stat
import subprocess
import time
import unittest

from expected import bulletins
from harness import TempDirTest, command
from test_generate import Board, user

IS_ROOT = os.geteuid() == 0
NOBODY = 65534
needs_root = unittest.skipUnless(IS_ROOT, "needs root (chown, mknod or another user's rights)")


def as_nobody():
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)


def wait_until_holding(pid, part, count=1, timeout=10):
    """Waits until the process holds `count` open files whose names contain
    `part`: the run has got that far."""
    end = time.time() + timeout
    while time.time() < end:
        held = 0
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                held += part in os.readlink(f"/proc/{pid}/fd/{fd}")
            except OSError:
                pass
        if held >= count:
            return
        time.sleep(0.01)
    raise AssertionError(f"the run never held {count} files named like {part!r}")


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

    def start_blocked(self, **kwargs):
        """Starts a nightly run that waits at the user file, a pipe with no
        writer, once both new bulletins are begun."""
        os.remove(self.path("WORK/SFUSERS.DAT"))
        os.mkfifo(self.path("WORK/SFUSERS.DAT"))
        process = subprocess.Popen(command([], "1995-03-06"), cwd=self.dir,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        wait_until_holding(process.pid, self.path("display"), count=2)
        return process

    def open_the_pipe(self):
        """Lets a blocked run go on: the user file opens, and is empty."""
        os.close(os.open(self.path("WORK/SFUSERS.DAT"), os.O_WRONLY))


class StandardDescriptors(YesterdaysBoard):

    def test_closed_descriptors_never_take_console_text(self):
        # Nobody is born in month 13: "saying no bdays" goes to the console.
        # The clock is left alone, as libfaketime would itself take the
        # closed descriptors.
        self.users(user(b"Nobody", b"13/01/60"))
        for closing in ("2>&- <&-", "1>&- 2>&-", "<&- >&- 2>&-"):
            with self.subTest(closing=closing):
                run = " ".join(f"'{word}'" for word in command([], None))
                result = subprocess.run(["sh", "-c", f"exec {closing} {run}"], cwd=self.dir,
                                        capture_output=True, timeout=60)
                self.assertEqual(result.returncode, 0)
                self.assert_bulletins([])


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
        result = self.run_morvane(preexec=as_nobody)
        self.assertEqual(result.returncode, 5)
        self.assertIn(b"cannot replace", result.stderr)
        self.assert_yesterdays()
        self.assertEqual(self.listing("display"), ["bullet2.bbs", "bullet2.clr"])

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
        result = self.run_morvane(preexec=as_nobody)
        self.assertEqual(result.returncode, 0)
        self.assert_bulletins([(b"Ann", b"03/01")])
        for name in ("bullet2.clr", "bullet2.bbs"):
            self.assertIn(b"morvane: cannot keep the owner of display/" + name.encode(),
                          result.stderr)


class LinksAndSpecialFiles(YesterdaysBoard):

    def test_only_a_regular_file_is_replaced(self):
        os.mkfifo(self.path("pipe"))
        cases = [("/dev/null", stat.S_ISCHR), (self.path("pipe"), stat.S_ISFIFO)]
        for target, kind in cases:
            for how in ("link", "node"):
                with self.subTest(target=target, how=how):
                    os.remove(self.path("display/bullet2.clr"))
                    if how == "link":
                        os.symlink(target, self.path("display/bullet2.clr"))
                    elif kind is stat.S_ISFIFO:
                        os.mkfifo(self.path("display/bullet2.clr"))
                    elif IS_ROOT:
                        os.mknod(self.path("display/bullet2.clr"), 0o666 | stat.S_IFCHR,
                                 os.makedev(1, 3))
                    else:
                        continue  # a device node needs root to make
                    result = self.run_morvane()
                    self.assertEqual(result.returncode, 5)
                    self.assertIn(b"it is not a regular file", result.stderr)
                    self.assertTrue(kind(os.stat(self.path("display/bullet2.clr")).st_mode))
                    self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode))
                    self.assertEqual(self.read("display/bullet2.bbs"), b"yesterday's plain screen")
                    self.assertEqual(self.listing("display"), ["bullet2.bbs", "bullet2.clr"])

    def test_links_lead_to_the_file_they_name(self):
        os.remove(self.path("display/bullet2.clr"))
        os.symlink("../screens/colour.ans", self.path("display/bullet2.clr"))
        cases = [  # where the link leads, the status, and whether the target is written
            ("missing directory", 3, False),
            ("dangling", 0, True),
            ("existing", 0, True),
        ]
        for case, status, written in cases:
            with self.subTest(case=case):
                if case == "dangling":
                    os.mkdir(self.path("screens"))
                if case == "existing":
                    self.write("screens/colour.ans", b"old")
                result = self.run_morvane()
                self.assertEqual(result.returncode, status)
                self.assertTrue(os.path.islink(self.path("display/bullet2.clr")))
                if written:
                    clr, bbs = bulletins([(b"Ann", b"03/01")])
                    self.assertEqual(self.read("screens/colour.ans"), clr)
                    self.assertEqual(self.read("display/bullet2.bbs"), bbs)
                    self.assertEqual(self.listing("screens"), ["colour.ans"])

    def test_a_link_loop_is_error_3(self):
        os.remove(self.path("display/bullet2.clr"))
        os.symlink("loop.b", self.path("display/bullet2.clr"))
        os.symlink("bullet2.clr", self.path("display/loop.b"))
        result = self.run_morvane()
        self.assertEqual(result.returncode, 3)
        self.assertEqual(self.read("display/bullet2.bbs"), b"yesterday's plain screen")


class KilledRuns(YesterdaysBoard):

    def test_a_killed_run_leaves_nothing_that_lasts(self):
        for number in (signal.SIGKILL, signal.SIGQUIT, signal.SIGALRM, signal.SIGUSR1,
                       signal.SIGXCPU, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number.name):
                process = self.start_blocked()
                process.send_signal(number)
                process.communicate(timeout=30)
                self.assertEqual(process.returncode, -number)
                self.assert_yesterdays()
                self.assertEqual(self.listing("display"), ["bullet2.bbs", "bullet2.clr"])
                os.remove(self.path("WORK/SFUSERS.DAT"))
                self.users(user(b"Ann", b"03/01/60"))
        self.assertEqual(self.run_morvane().returncode, 0)
        self.assert_bulletins([(b"Ann", b"03/01")])

    def test_stale_temporaries_are_swept_unless_held(self):
        # What an older run, or one on a file system without unnamed files, left.
        for name in (".bullet2.clr.Ab12Cd", ".bullet2.bbs.zzzzzz", ".bullet2.clr.held00",
                     ".bullet2.clr.old", ".bullet2.clr.Ab12Cd7", "bullet2.clr.Ab12Cd"):
            self.write("display/" + name, b"debris")
        held = os.open(self.path("display/.bullet2.clr.held00"), os.O_RDONLY)
        self.addCleanup(os.close, held)
        fcntl.flock(held, fcntl.LOCK_SH)
        self.assertEqual(self.run_morvane().returncode, 0)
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


class Signals(YesterdaysBoard):

    def test_a_hangup_ignored_at_start_stays_ignored(self):
        process = self.start_blocked(preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
        process.send_signal(signal.SIGHUP)
        self.open_the_pipe()
        process.communicate(timeout=30)
        self.assertEqual(process.returncode, 0)
        self.assert_bulletins([])

    def test_the_break_stops_a_configuration_that_never_ends(self):
        self.users(user(b"Ann", b"03/01/60"))
        os.remove(self.path("MORVANE.CFG"))
        os.symlink("/dev/zero", self.path("MORVANE.CFG"))
        process = subprocess.Popen(command([], "1995-03-06"), cwd=self.dir,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        wait_until_holding(process.pid, "/dev/zero")
        process.send_signal(signal.SIGINT)
        _, stderr = process.communicate(timeout=30)
        self.assertEqual(process.returncode, 255)
        self.assertTrue(stderr.endswith(b"^C\r\n"))
        self.assert_yesterdays()


class ConfigurationName(Board):

    def test_set_up_writes_the_file_the_nightly_run_reads(self):
        self.write("morvane.cfg", b"lower\\bullet2\r\nOld\r\nWORK\r\n")
        self.write("MORVANE.CFG", b"upper\\bullet2\r\nOld\r\nWORK\r\n")
        self.users(user(b"Ann", b"03/01/60"))
        result = self.run_morvane("/C", stdin=b"display\\bullet2\r\nNew\r\nC:WORK\r\n")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.read("morvane.cfg"), b"lower\\bullet2\r\nOld\r\nWORK\r\n")
        self.assertEqual(self.run_morvane().returncode, 0)
        self.assert_bulletins([(b"Ann", b"03/01")])

    @needs_root
    def test_found_in_a_directory_that_cannot_be_listed(self):
        self.users(user(b"Ann", b"03/01/60"))
        os.chmod(self.path("display"), 0o777)
        os.chmod(self.dir, 0o711)
        result = self.run_morvane(preexec=as_nobody)
        self.assertEqual(result.returncode, 0, result.stderr)
        os.chmod(self.dir, 0o755)
        self.assert_bulletins([(b"Ann", b"03/01")])


class PastedSetup(TempDirTest):

    def test_answers_pasted_at_once_give_three_lines(self):
        terminal = self.terminal(["/C"])
        terminal.expect(b"Today is")
        # Typed ahead of the first prompt, with an F1 key of the Linux console.
        terminal.send(b"C:\\SF\\display\\bullet2\rTarnwick\x1b[[A BBS\rC:\\SF\\WORK\r", pause=0)
        self.assertEqual(terminal.finish(), 0)
        self.assertEqual(self.read("MORVANE.CFG"),
                         b"C:\\SF\\display\\bullet2\r\nTarnwick BBS\r\nC:\\SF\\WORK\r\n")
        rows = terminal.screen().display
        self.assertEqual([rows[2].rstrip(), rows[6].rstrip(), rows[10].rstrip()],
                         ["C:\\SF\\display\\bullet2", "Tarnwick BBS", "C:\\SF\\WORK"])
        self.assertEqual(terminal.terminal_settings_after, terminal.slave_settings)


if __name__ == "__main__":
    unittest.main()
