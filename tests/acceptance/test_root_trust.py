"""Whose rights a run as root takes: the account database as the C library
reads it, a configuration that another account may change, one swapped while
the run looks at it, and links and directories that the board's account
plants. Each case runs the real program as root; the
account files are bind-mounted in a mount namespace of the run's own."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from boards import NOBODY, YesterdaysBoard, needs_root
from harness import command
from test_generate import user

BBS = 4243  # the board's account in the bind-mounted /etc/passwd
SYSOPS = 4300  # a group that lists it


class RootBoard(YesterdaysBoard):
    """Yesterday's board, with root's own place beside it that no other
    account may read or change."""

    def setUp(self):
        super().setUp()
        os.chmod(self.dir, 0o755)
        self.root_place = tempfile.mkdtemp(prefix="morvane-root-")
        self.addCleanup(shutil.rmtree, self.root_place, True)
        os.chmod(self.root_place, 0o700)

    def root_place_listing(self):
        return sorted(os.listdir(self.root_place))

    def run_as_root(self, passwd=None, group=None, args=()):
        """The program as root; with `passwd` and `group`, those are the
        system's account files for this run alone."""
        cmd = command(list(args), "1995-03-06")
        if passwd is not None:
            files = tempfile.mkdtemp(prefix="morvane-accounts-")
            self.addCleanup(shutil.rmtree, files, True)
            for name, text in (("passwd", passwd), ("group", group)):
                with open(os.path.join(files, name), "w") as f:
                    f.write(text)
            cmd = ["unshare", "-m", "sh", "-c",
                   f"mount --bind {files}/passwd /etc/passwd && "
                   f"mount --bind {files}/group /etc/group && exec \"$@\"", "sh", *cmd]
        return subprocess.run(cmd, cwd=self.dir, capture_output=True, timeout=60,
                              stdin=subprocess.DEVNULL)


ROOT_LINES = "root:x:0:0:root:/root:/bin/sh\n"
GROUP_LINES = "root:x:0:\n"


class AccountDatabase(RootBoard):

    @needs_root
    def test_the_rights_taken_are_those_the_c_library_would_give(self):
        # The board belongs to BBS; its display directory is root's, and
        # only the group it names may write there: root's group or SYSOPS.
        cases = [  # passwd lines, group lines, the display's group, status, message
            ("no line for the owner", "", "", 0, 5, b"which /etc/passwd does not name"),
            ("an empty gid", f"bbs:x:{BBS}::bbs:/:/bin/sh\n", "", 0, 5,
             b"which /etc/passwd does not name"),
            ("a name for the gid", f"bbs:x:{BBS}:bbs:bbs:/:/bin/sh\n", "", 0, 5,
             b"which /etc/passwd does not name"),
            ("a comment line", f"#bbs:x:{BBS}:0:bbs:/:/bin/sh\n", "", 0, 5,
             b"which /etc/passwd does not name"),
            ("a name for a group's gid", f"bbs:x:{BBS}:{BBS}::/:/bin/sh\n", "sysops:x:staff:bbs\n",
             0, 5, b"Permission denied"),
            ("a uid with a leading zero", f"bbs:x:0{BBS}:{BBS}::/:/bin/sh\n",
             f"sysops:x:{SYSOPS}:bbs\n", SYSOPS, 0, b""),
            ("a member of the display's group", f"bbs:x:{BBS}:{BBS}::/:/bin/sh\n",
             f"other:x:{SYSOPS + 1}:bbs\nsysops:x:{SYSOPS}:nobody,bbs\n", SYSOPS, 0, b""),
            ("not a member", f"bbs:x:{BBS}:{BBS}::/:/bin/sh\n", f"sysops:x:{SYSOPS}:bbsx\n",
             SYSOPS, 5, b"Permission denied"),
        ]
        for case, passwd, group, display_group, status, message in cases:
            with self.subTest(case=case):
                self.write("display/bullet2.clr", b"yesterday's colour screen")
                self.write("display/bullet2.bbs", b"yesterday's plain screen")
                os.chown(self.dir, BBS, 0)  # chowned by uid alone
                os.chown(self.path("display"), 0, display_group)
                os.chmod(self.path("display"), 0o770)
                for name in ("display/bullet2.clr", "display/bullet2.bbs"):
                    os.chown(self.path(name), BBS, BBS)
                result = self.run_as_root(ROOT_LINES + passwd, GROUP_LINES + group)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(message, result.stderr)
                if status == 0:
                    self.assert_bulletins([(b"Ann", b"03/01")])
                    self.assertEqual(os.stat(self.path("display/bullet2.clr")).st_uid, BBS)
                else:
                    self.assertEqual(len(result.stderr.strip().split(b"\n")), 2, result.stderr)
                    self.assert_yesterdays()


class ConfigurationOthersMayChange(RootBoard):

    @needs_root
    def test_is_refused_or_read_with_that_accounts_rights(self):
        # A board that is all root's. The configuration, which the board's
        # account can change in each case, points into root's own place.
        elsewhere = tempfile.mkdtemp(prefix="morvane-board-account-")
        self.addCleanup(shutil.rmtree, elsewhere, True)
        os.chmod(elsewhere, 0o755)
        steered = self.root_place.encode() + b"/precious\r\nBoard\r\nC:WORK\r\n"

        def group_writable():
            self.write("MORVANE.CFG", steered)
            os.chown(self.path("MORVANE.CFG"), 0, NOBODY)
            os.chmod(self.path("MORVANE.CFG"), 0o664)

        def world_writable():
            self.write("MORVANE.CFG", steered)
            os.chmod(self.path("MORVANE.CFG"), 0o666)

        def roots_link_to_the_accounts_file():
            target = os.path.join(elsewhere, "board.cfg")
            with open(target, "wb") as f:
                f.write(steered)
            os.chown(target, NOBODY, NOBODY)
            os.remove(self.path("MORVANE.CFG"))
            os.symlink(target, self.path("MORVANE.CFG"))

        cases = [  # how, the message's words
            ("group-writable", group_writable, b"may be changed by group %d" % NOBODY),
            ("world-writable", world_writable, b"may be changed by every account"),
            ("root's link to the account's file", roots_link_to_the_accounts_file,
             b"Permission denied"),
        ]
        for case, plant, message in cases:
            with self.subTest(case=case):
                plant()
                result = self.run_as_root()
                self.assertEqual(result.returncode, 5, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(self.root_place_listing(), [])
                self.assert_yesterdays()
        # Root's own configuration is followed as ever.
        os.remove(self.path("MORVANE.CFG"))
        self.write("MORVANE.CFG", b"display\\bullet2\r\nTest Board\r\nC:WORK\r\n")
        result = self.run_as_root()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_bulletins([(b"Ann", b"03/01")])

    @needs_root
    def test_set_up_replaces_a_group_writable_configuration(self):
        # Set-up reads nothing from the old file, so its mode steers nothing.
        os.chown(self.path("MORVANE.CFG"), 0, NOBODY)
        os.chmod(self.path("MORVANE.CFG"), 0o664)
        result = self.run_morvane("/C", stdin=b"a\r\nb\r\nc\r\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read("MORVANE.CFG"), b"a\r\nb\r\nc\r\n")


# Swaps two names in a directory for as long as it runs, as the board's
# account would to win the race between a check of MORVANE.CFG and its use.
SWAPPER = r"""
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
os.chdir(sys.argv[1])
print("ready", flush=True)
while True:
    libc.renameat2(-100, b"MORVANE.CFG", -100, b"board.cfg", 2)  # RENAME_EXCHANGE
"""


class SwappedConfiguration(RootBoard):

    @needs_root
    def test_a_swap_between_the_check_and_the_read_leads_nowhere(self):
        # Root's board, which the board's group may write: the account keeps
        # swapping root's MORVANE.CFG with its own, which points into root's
        # place. Whichever file a run opens decides its rights.
        os.chown(self.dir, 0, NOBODY)
        os.chmod(self.dir, 0o775)
        self.write("board.cfg", self.root_place.encode() + b"/precious\r\nBoard\r\nC:WORK\r\n")
        os.chown(self.path("board.cfg"), NOBODY, NOBODY)
        swapper = subprocess.Popen([sys.executable, "-c", SWAPPER, self.dir],
                                   stdout=subprocess.PIPE, preexec_fn=self.as_the_account)
        self.addCleanup(lambda: (swapper.kill(), swapper.wait()))
        self.assertEqual(swapper.stdout.readline(), b"ready\n")
        statuses = set()
        for _ in range(60):
            result = self.run_as_root()
            statuses.add(result.returncode)
            self.assertIn(result.returncode, (0, 5), result.stderr)
            self.assertEqual(self.root_place_listing(), [], result.stderr)
        self.assertIn(0, statuses)  # root's own file was read as root's at times

    @staticmethod
    def as_the_account():
        os.setgroups([])
        os.setgid(NOBODY)
        os.setuid(NOBODY)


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


if __name__ == "__main__":
    unittest.main()
