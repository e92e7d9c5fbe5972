"""Whose rights a run as root takes: the account database as the C library
reads it, a configuration that another account may change, and one swapped
while the run looks at it. Each case runs the real program as root; the
account files are bind-mounted in a mount namespace of the run's own."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from harness import command
from test_hostile import NOBODY, YesterdaysBoard
from test_generate import user

IS_ROOT = os.geteuid() == 0
needs_root = unittest.skipUnless(IS_ROOT, "needs root: the run as root is what is tested")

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
