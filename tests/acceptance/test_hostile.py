"""The nightly run and set-up on a hostile host: closed descriptors, pasted
answers, a replace that fails half-way, other owners, special files and
links, killed runs, ignored signals and files that are no files."""

import fcntl
import os
import shutil
import signal
import stat
import subprocess
import tempfile
import termios
import time
import unittest

from expected import SPLIT_USERS, bulletins, write_sparse_users
from harness import MORVANE, CommitsHeld, TempDirTest, Terminal, command
from test_generate import Board, user

IS_ROOT = os.geteuid() == 0
NOBODY = 65534
needs_root = unittest.skipUnless(IS_ROOT, "needs root (chown, mknod or another user's rights)")

# A copy of the program that another account can start: the build may lie
# where only its owner can go (a clone in /root).
_shared = {}


def setUpModule():
    _shared["dir"] = tempfile.mkdtemp(prefix="morvane-program-")
    os.chmod(_shared["dir"], 0o755)
    _shared["program"] = shutil.copy(MORVANE, _shared["dir"])


def tearDownModule():
    shutil.rmtree(_shared["dir"], ignore_errors=True)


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
        return self.run_morvane(preexec=as_nobody, program=_shared["program"], **kwargs)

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


class LinksAndSpecialFiles(YesterdaysBoard):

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


class Signals(YesterdaysBoard):

    def test_a_hangup_ignored_at_start_stays_ignored(self):
        process = self.start_blocked(preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
        process.send_signal(signal.SIGHUP)
        self.held.release()
        process.communicate(timeout=30)
        self.assertEqual(process.returncode, 0)
        self.assert_bulletins([(b"Ann", b"03/01")])

    def test_control_bytes_in_messages_are_shown_as_escapes(self):
        self.write("MORVANE.CFG", b"display\\bullet2\r\nBoard\r\nWORK\x1b[2J\x1b]0;title\x07\x1b[8m\r\n")
        result = self.run_morvane()
        self.assertEqual(result.returncode, 3)
        message = result.stderr.split(b"\r\n")[-2]
        self.assertEqual(message, b"morvane: cannot open WORK\\x1B[2J\\x1B]0;title\\x07\\x1B[8m/"
                                  b"sfusers.dat: No such file or directory")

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
        result = self.run_morvane(preexec=as_nobody, program=_shared["program"])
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


# Starts a command as a job of a shell with job control would: in a process
# group of its own, in the foreground ("fg") or the background ("bg", its
# output in files). Writes the job's process number to "job.pid" and exits
# with its status; 99 when the job stopped of its own accord.
JOB_LAUNCHER = r"""
import os, signal, sys
mode, command = sys.argv[1], sys.argv[2:]
signal.signal(signal.SIGTTOU, signal.SIG_IGN)
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)
    if mode == "fg":
        os.tcsetpgrp(0, os.getpgrp())
    else:
        for fd, name in ((1, "job.out"), (2, "job.err")):
            os.dup2(os.open(name, os.O_WRONLY | os.O_CREAT, 0o644), fd)
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    os.execvp(command[0], command)
os.setpgid(pid, pid)
with open("job.pid.new", "w") as f:
    f.write(str(pid))
os.rename("job.pid.new", "job.pid")
while True:
    _, status = os.waitpid(pid, os.WUNTRACED)
    if not os.WIFSTOPPED(status):
        sys.exit(os.waitstatus_to_exitcode(status))
    if os.WSTOPSIG(status) != signal.SIGTSTP:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        sys.exit(99)
"""


def process_state(pid):
    with open(f"/proc/{pid}/stat") as stat_file:
        return stat_file.read().rsplit(")", 1)[1].split()[0]


class JobControl(YesterdaysBoard):

    def start_job(self, mode, args):
        terminal = Terminal(None, self.dir, cmd=["/usr/bin/python3", "-c", JOB_LAUNCHER, mode,
                                                 *command(args, "1995-03-06")])
        self.addCleanup(terminal.kill)
        end = time.time() + 30
        while not os.path.exists(self.path("job.pid")):
            self.assertLess(time.time(), end, "the job never started")
            time.sleep(0.01)
        self.addCleanup(lambda: [os.remove(self.path(n)) for n in os.listdir(self.dir)
                                 if n.startswith("job.")])
        return terminal, int(open(self.path("job.pid")).read())

    def wait_for(self, predicate, what):
        end = time.time() + 30
        while not predicate():
            self.assertLess(time.time(), end, what)
            time.sleep(0.01)

    def test_a_stopped_set_up_gives_the_terminal_back(self):
        terminal, pid = self.start_job("fg", ["/C"])
        terminal.expect(b"Example.. C:\\SF\\display\\bullet2")
        cooked = terminal.slave_settings
        self.wait_for(lambda: termios.tcgetattr(terminal.slave) != cooked, "never raw")
        os.kill(pid, signal.SIGTSTP)
        self.wait_for(lambda: process_state(pid) == "T", "never stopped")
        self.assertEqual(termios.tcgetattr(terminal.slave), cooked)
        os.kill(pid, signal.SIGCONT)
        self.wait_for(lambda: termios.tcgetattr(terminal.slave) != cooked, "never raw again")
        terminal.send(b"display\\bullet2\rBoard\rWORK\r", pause=0)
        self.assertEqual(terminal.finish(), 0)
        self.assertEqual(self.read("MORVANE.CFG"), b"display\\bullet2\r\nBoard\r\nWORK\r\n")
        self.assertEqual(terminal.terminal_settings_after, cooked)

    def test_a_nightly_run_in_the_background_finishes_and_leaves_the_terminal_alone(self):
        terminal, _ = self.start_job("bg", [])
        self.assertEqual(terminal.finish(), 0, self.read("job.err"))
        self.assert_bulletins([(b"Ann", b"03/01")])
        self.assertEqual(terminal.terminal_settings_after, terminal.slave_settings)


class RootRuns(YesterdaysBoard):
    """A root run on a board that another account controls goes nowhere
    that account could not go itself."""

    def setUp(self):
        super().setUp()
        # Root's own place, which the board's account can neither read nor change.
        self.root_place = tempfile.mkdtemp(prefix="morvane-root-")
        self.addCleanup(shutil.rmtree, self.root_place, True)
        os.chmod(self.root_place, 0o700)
        with open(os.path.join(self.root_place, "secret"), "wb") as f:
            f.write(user(b"Secret", b"03/03/33"))
        os.chmod(os.path.join(self.root_place, "secret"), 0o600)
        with open(os.path.join(self.root_place, ".bullet2.clr.Ab12Cd"), "wb") as f:
            f.write(b"root's own")

    def give_to_nobody(self):
        os.chmod(self.dir, 0o755)
        for root, dirs, files in os.walk(self.dir):
            for name in [root] + [os.path.join(root, n) for n in dirs + files]:
                os.lchown(name, NOBODY, NOBODY)

    def root_place_listing(self):
        return {name: open(os.path.join(self.root_place, name), "rb").read()
                for name in os.listdir(self.root_place)}

    def relink(self, name, target):
        path = self.path(name)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        elif os.path.lexists(path):
            os.remove(path)
        os.symlink(target, path)

    @needs_root
    def test_what_the_board_account_plants_leads_nowhere(self):
        place = self.root_place
        cases = [  # what the account changes, the arguments, what the message names
            ("bulletin link", lambda: self.relink("display/bullet2.clr", place + "/secret"), []),
            ("dangling link", lambda: self.relink("display/bullet2.clr", place + "/new"), []),
            ("directory link", lambda: self.relink("display", place), []),
            ("configuration", lambda: self.write("MORVANE.CFG", place.encode() +
                                                 b"/place\r\nBoard\r\nWORK\r\n"), []),
            ("user file link", lambda: self.relink("WORK/SFUSERS.DAT", place + "/secret"), []),
            ("work directory link", lambda: self.relink("WORK", place), []),
            ("set-up link", lambda: self.relink("MORVANE.CFG", place + "/secret"), ["/C"]),
        ]
        before = self.root_place_listing()
        for case, plant, args in cases:
            with self.subTest(case=case):
                self.setUp_board_again()
                plant()
                self.give_to_nobody()
                result = self.run_morvane(*args, stdin=b"x\r\ny\r\nz\r\n")
                self.assertEqual(result.returncode, 5, result.stderr)
                self.assertIn(b"Permission denied", result.stderr)
                self.assertEqual(self.root_place_listing(), before)
                if case != "directory link":
                    self.assertEqual(self.read("display/bullet2.bbs"), b"yesterday's plain screen")

    def setUp_board_again(self):
        """Yesterday's board, as root made it."""
        for name in ("display", "WORK", "MORVANE.CFG"):
            path = self.path(name)
            if os.path.islink(path) or os.path.isfile(path):
                os.remove(path)
            elif os.path.isdir(path):
                shutil.rmtree(path)
        self.write("MORVANE.CFG", b"display\\bullet2\r\nTest Board\r\nC:WORK\r\n")
        self.write("display/bullet2.clr", b"yesterday's colour screen")
        self.write("display/bullet2.bbs", b"yesterday's plain screen")
        self.users(user(b"Ann", b"03/01/60"))

    @needs_root
    def test_a_board_of_another_account_is_served_with_its_rights(self):
        # The new bulletins are the board's own, so its own runs can replace them.
        os.remove(self.path("display/bullet2.clr"))
        self.give_to_nobody()
        result = self.run_morvane()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_bulletins([(b"Ann", b"03/01")])
        self.assertEqual(os.stat(self.path("display/bullet2.clr")).st_uid, NOBODY)
        self.users(user(b"Bob", b"03/02/60"))
        result = self.as_nobody()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_bulletins([(b"Bob", b"03/02")])

    @needs_root
    def test_a_root_board_refuses_what_another_account_controls(self):
        cases = [  # the entry another account owns, and whose owner it is
            ("display", NOBODY),
            ("WORK", NOBODY),
            ("MORVANE.CFG", 1234),  # with the directory nobody's: two accounts
        ]
        for name, owner in cases:
            with self.subTest(name=name):
                self.setUp_board_again()
                if name == "MORVANE.CFG":
                    os.chown(self.dir, NOBODY, NOBODY)
                os.chown(self.path(name), owner, owner)
                result = self.run_morvane()
                os.chown(self.dir, 0, 0)
                self.assertEqual(result.returncode, 5, result.stderr)
                self.assertIn(b"uid %d" % owner, result.stderr)
                self.assert_yesterdays()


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

        import threading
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
    def test_a_big_board_without_a_second_thread(self):
        # The board's account may start no second process or thread.
        import resource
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
        result = self.run_morvane(preexec=nobody_with_one_process, program=_shared["program"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_bulletins([(b"User %d" % i, b"03/01") for i in listed])


if __name__ == "__main__":
    unittest.main()
