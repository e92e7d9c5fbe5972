"""What the run reads and writes besides the bulletins' own files: links and
special files, the configuration's name, closed standard descriptors and
failed standard output."""

import os
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import unittest

from boards import IS_ROOT, YesterdaysBoard, as_nobody, needs_root, program_for_other_accounts
from expected import SPLIT_USERS, bulletins, write_sparse_users
from harness import EMULATOR, MORVANE, command
from test_generate import Board, user

# Runs a command as the leader of a new session without a terminal, as cron
# starts a job, beside a process of the same group that reports on the pipe
# given as its first argument every hangup signal it gets, until SIGUSR1. A
# session leader that opens a terminal without O_NOCTTY takes it as its
# controlling terminal, and when it exits its process group gets SIGHUP.
SESSION_LEADER = r"""
import os, signal, sys
report, command = int(sys.argv[1]), sys.argv[2:]
os.setsid()
child = os.fork()
if child == 0:
    null = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(null, fd)  # the run's own output ends with the run

    def tell(number, frame):
        os.write(report, signal.Signals(number).name.encode() + b"\n")
        if number == signal.SIGUSR1:
            os._exit(0)
    signal.signal(signal.SIGHUP, tell)
    signal.signal(signal.SIGUSR1, tell)
    os.write(report, b"%d\n" % os.getpid())
    while True:
        signal.pause()
os.close(report)
os.execvp(command[0], command)
"""


class LinksAndSpecialFiles(YesterdaysBoard):

    def test_a_terminal_as_the_user_file_never_becomes_the_runs_terminal(self):
        master, terminal = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, terminal)
        os.remove(self.path("WORK/SFUSERS.DAT"))
        os.symlink(os.ttyname(terminal), self.path("WORK/SFUSERS.DAT"))
        reader, writer = os.pipe()
        run = subprocess.Popen([sys.executable, "-c", SESSION_LEADER, str(writer),
                                *command([], "1995-03-06")], cwd=self.dir, pass_fds=[writer],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
        os.close(writer)
        with os.fdopen(reader, "rb") as report:
            neighbour = int(report.readline())
            _, stderr = run.communicate(timeout=60)
            # Any hangup came while the run ended, so before this signal.
            os.kill(neighbour, signal.SIGUSR1)
            signals = report.read()
        self.assertEqual(run.returncode, 5, stderr)
        self.assertIn(b"it is not a regular file", stderr)
        self.assertEqual(signals, b"SIGUSR1\n")
        self.assert_yesterdays()

    def test_only_a_regular_file_is_replaced(self):
        os.mkfifo(self.path("pipe"))
        cases = [("link", "/dev/null"), ("link", self.path("pipe")), ("pipe", None)]
        if IS_ROOT:
            cases.append(("device", None))  # a device node needs root to make
        for how, target in cases:
            with self.subTest(how=how, target=target):
                clr = self.path("display/bullet2.clr")
                if os.path.lexists(clr):
                    os.remove(clr)
                if how == "link":
                    os.symlink(target, clr)
                elif how == "pipe":
                    os.mkfifo(clr)
                else:
                    os.mknod(clr, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
                before = os.stat(clr)
                result = self.run_morvane()
                self.assertEqual(result.returncode, 5)
                self.assertIn(b"it is not a regular file", result.stderr)
                after = os.stat(clr)
                self.assertEqual((after.st_ino, after.st_mode), (before.st_ino, before.st_mode))
                self.assertEqual(self.read("display/bullet2.bbs"), b"yesterday's plain screen")
                self.assertEqual(self.listing("display"), ["bullet2.bbs", "bullet2.clr"])

    def test_what_is_read_must_be_a_regular_file(self):
        # A device or a pipe as the configuration or the user file never
        # holds the run, and yesterday's bulletins stay.
        os.mkfifo(self.path("pipe"))
        for name in ("MORVANE.CFG", "WORK/SFUSERS.DAT"):
            original = self.read(name)
            for target in ("/dev/zero", self.path("pipe")):
                with self.subTest(name=name, target=target):
                    os.remove(self.path(name))
                    os.symlink(target, self.path(name))
                    result = self.run_morvane()
                    self.assertEqual(result.returncode, 5)
                    self.assertIn(b"it is not a regular file", result.stderr)
                    self.assert_yesterdays()
                    self.assertEqual(self.listing("display"), ["bullet2.bbs", "bullet2.clr"])
            os.remove(self.path(name))
            self.write(name, original)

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
        result = self.run_morvane(preexec=as_nobody, program=program_for_other_accounts())
        self.assertEqual(result.returncode, 0, result.stderr)
        os.chmod(self.dir, 0o755)
        self.assert_bulletins([(b"Ann", b"03/01")])

def hashed_directories():
    """A folder on ext4 (or ext2 and ext3, which share its magic number),
    whose directories hand readdir offsets of up to 64 bits: the temporary
    folder or else the build's; None when neither is."""
    for folder in (tempfile.gettempdir(), os.path.dirname(os.path.realpath(MORVANE))):
        kind = subprocess.run(["stat", "-f", "-c", "%t", folder], capture_output=True, text=True)
        if kind.stdout.strip() == "ef53":
            return folder
    return None


class LetterCaseInHashedDirectories(Board):
    """Names matched in another letter case read the directory: a 32-bit
    program without 64-bit file offsets cannot, where its offsets are
    64-bit (ext4), and would find no name at all."""

    def setUp(self):
        folder = hashed_directories()
        if folder is None:
            self.skipTest("neither the temporary folder nor the build's is on ext4, where "
                          "directory offsets pass 32 bits")
        self.dir = tempfile.mkdtemp(prefix=self.PREFIX, dir=folder)
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.write("Morvane.Cfg", b"display\\bullet2\r\nBoard\r\nwork\r\n")
        os.mkdir(self.path("Display"))

    def test_every_name_in_another_case(self):
        self.users(user(b"Ann", b"03/01/60"))
        result = self.run_morvane()
        self.assertEqual((result.returncode, result.stderr), (0, b"Today is Monday, 3/6/1995\r\n"))
        clr, bbs = bulletins([(b"Ann", b"03/01")])
        self.assertEqual(self.read("Display/bullet2.clr"), clr)
        self.assertEqual(self.read("Display/bullet2.bbs"), bbs)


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

class Outputs(YesterdaysBoard):

    def test_a_failed_standard_output_is_error_101_and_a_closed_pipe_is_quiet(self):
        with open("/dev/full", "wb") as full:
            result = subprocess.run(command([], "1995-03-06"), cwd=self.dir, stdout=full,
                                    stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 101)
        self.assertIn(b"cannot write standard output", result.stderr)
        self.assert_yesterdays()
        reader, writer = os.pipe()
        os.close(reader)
        result = subprocess.run(command([], "1995-03-06"), cwd=self.dir, stdout=writer,
                                stderr=subprocess.PIPE, timeout=60)
        os.close(writer)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn(b"morvane:", result.stderr)
        self.assert_bulletins([(b"Ann", b"03/01")])

    def test_a_bulletin_name_as_long_as_the_system_allows(self):
        base = b"b" * 251  # with ".clr", 255 bytes: the most a name may hold
        self.write("MORVANE.CFG", base + b"\r\nBoard\r\nWORK\r\n")
        result = self.run_morvane()
        self.assertEqual(result.returncode, 0, result.stderr)
        clr, bbs = bulletins([(b"Ann", b"03/01")])
        self.assertEqual(self.read(base.decode() + ".clr"), clr)
        self.assertEqual(self.read(base.decode() + ".bbs"), bbs)

    @needs_root
    @unittest.skipIf(EMULATOR, "qemu-user aborts when it cannot start a thread of its own, as "
                               "under a limit of one process")
    def test_a_big_board_without_a_second_thread(self):
        # The board's account may start no second process or thread.
        # Big enough to be read in two halves, were there a second thread.
        count = SPLIT_USERS + 50000
        listed = [*range(0, 8000, 7), *range(count - 8000, count, 7)]
        write_sparse_users(self.path("WORK/SFUSERS.DAT"), count,
                           [(i, user(b"User %d" % i, b"03/01/70")) for i in listed])

        def nobody_with_one_process():
            as_nobody()
            resource.setrlimit(resource.RLIMIT_NPROC, (1, 1))
            # The leak checker needs a thread of its own at the end.
            os.environ["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"

        os.chmod(self.path("display"), 0o777)
        for name in ("display/bullet2.clr", "display/bullet2.bbs"):
            os.chmod(self.path(name), 0o666)
        os.chmod(self.dir, 0o755)
        result = self.run_morvane(preexec=nobody_with_one_process, program=program_for_other_accounts())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_bulletins([(b"User %d" % i, b"03/01") for i in listed])


if __name__ == "__main__":
    unittest.main()
