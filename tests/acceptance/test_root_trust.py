"""Whose rights a run as root takes: those of the one account that may
change what it follows. The account files as the C library reads them; a
configuration or directory that another account may change through its
group (gid 0 included), an ACL or every account; one swapped while the run
looks at it; a hard link planted in a directory that a group may write;
capabilities that would outlive the switch; and links and directories that
the board's account plants. Each case runs the real program as root; the
account files are bind-mounted in a mount namespace of the run's own, and
attackers are bare uids (setpriv)."""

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
OPS = 4244  # another account there
STRANGER = 4302  # a uid that no account file names
SYSOPS = 4300  # a group that lists bbs and ops
SOLO = 4301  # a group that lists bbs alone

needs_setfacl = unittest.skipUnless(shutil.which("setfacl"),
                                    "needs setfacl (Debian's acl package: scripts/install-deps test)")


def as_uid(uid, gid, groups=()):
    """The start of a command line that runs the rest as a bare uid."""
    return ["setpriv", f"--reuid={uid}", f"--regid={gid}",
            f"--groups={','.join(map(str, groups))}" if groups else "--clear-groups", "--"]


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

    def in_namespace(self, cmd, passwd, group):
        """`cmd` with `passwd` and `group` as the system's account files, for
        it alone."""
        files = tempfile.mkdtemp(prefix="morvane-accounts-")
        self.addCleanup(shutil.rmtree, files, True)
        for name, text in (("passwd", passwd), ("group", group)):
            with open(os.path.join(files, name), "w") as f:
                f.write(text)
        return ["unshare", "-m", "sh", "-c",
                f"mount --bind {files}/passwd /etc/passwd && "
                f"mount --bind {files}/group /etc/group && exec \"$@\"", "sh", *cmd]

    def run_as_root(self, passwd=None, group=None, args=(), stdin=b"", before=(), preexec=None):
        """The program as root, started through `before`; with `passwd` and
        `group`, those are the system's account files for this run alone."""
        cmd = [*before, *command(list(args), "1995-03-06")]
        if passwd is not None:
            cmd = self.in_namespace(cmd, passwd, group)
        return subprocess.run(cmd, cwd=self.dir, capture_output=True, timeout=60, input=stdin,
                              preexec_fn=preexec)

    def write_as(self, who, name, data):
        """Writes over `name` as the account `who` (as_uid's words) would."""
        subprocess.run([*who, "tee", self.path(name)], input=data, stdout=subprocess.DEVNULL,
                       check=True, timeout=60)


ROOT_LINES = "root:x:0:0:root:/root:/bin/sh\n"
GROUP_LINES = "root:x:0:\n"
ACCOUNTS = ROOT_LINES + f"bbs:x:{BBS}:{BBS}::/:/bin/sh\nops:x:{OPS}:{OPS}::/:/bin/sh\n"
GROUPS = (GROUP_LINES + f"bbs:x:{BBS}:\nops:x:{OPS}:\nsysops:x:{SYSOPS}:bbs,ops\n"
          f"solo:x:{SOLO}:bbs\n")


class AccountDatabase(RootBoard):

    def glibc_groups(self, passwd, group):
        """The groups that the C library gives uid BBS on these files, as
        `id` shows them, or None when it knows no such uid."""
        result = subprocess.run(self.in_namespace(["id", "-G", str(BBS)], passwd, group),
                                capture_output=True, timeout=60)
        return sorted(map(int, result.stdout.split())) if result.returncode == 0 else None

    @needs_root
    def test_the_rights_taken_are_those_the_c_library_would_give(self):
        # The board belongs to BBS; its display directory is root's, and
        # only the group it names may write there: root's group, SYSOPS or
        # staff. `id` tells what the C library makes of each pair of files.
        second_line = f"bbs0:x:{BBS}:0::/:/bin/sh\n"  # the same uid in group 0
        cases = [  # passwd lines, group lines, the display's group, status, message, id -G
            ("no line for the owner", "", "", 0, 5, b"which /etc/passwd does not name", None),
            ("an empty gid", f"bbs:x:{BBS}::bbs:/:/bin/sh\n", "", 0, 5,
             b"which /etc/passwd does not name", None),
            ("a name for the gid", f"bbs:x:{BBS}:bbs:bbs:/:/bin/sh\n", "", 0, 5,
             b"which /etc/passwd does not name", None),
            ("a comment line", f"#bbs:x:{BBS}:0:bbs:/:/bin/sh\n", "", 0, 5,
             b"which /etc/passwd does not name", None),
            ("a name for a group's gid", f"bbs:x:{BBS}:{BBS}::/:/bin/sh\n", "sysops:x:staff:bbs\n",
             0, 5, b"Permission denied", [BBS]),
            ("a uid with a leading zero", f"bbs:x:0{BBS}:{BBS}::/:/bin/sh\n",
             f"sysops:x:{SYSOPS}:bbs\n", SYSOPS, 0, b"", [BBS, SYSOPS]),
            ("a member of the display's group, beside root", f"bbs:x:{BBS}:{BBS}::/:/bin/sh\n",
             f"other:x:{SYSOPS + 1}:bbs\nsysops:x:{SYSOPS}:root,bbs\n", SYSOPS, 0, b"",
             [BBS, SYSOPS, SYSOPS + 1]),
            # A name that no account file knows may be another name
            # service's account: it counts as another account.
            ("not a member", f"bbs:x:{BBS}:{BBS}::/:/bin/sh\n", f"sysops:x:{SYSOPS}:bbsx\n",
             SYSOPS, 5, b"and so by bbsx, but", [BBS]),
            # The C library takes the first line for the uid, and with it
            # the account's own group, not group 0.
            ("a first line after blanks", f"  bbs:x:{BBS}:{BBS}::/:/bin/sh\n" + second_line, "",
             0, 5, b"Permission denied", [BBS]),
            ("a blank before the uid", f"bbs:x: {BBS}:{BBS}::/:/bin/sh\n" + second_line, "", 0,
             5, b"Permission denied", [BBS]),
            ("an empty name", f":x:{BBS}:{BBS}::/:/bin/sh\n" + second_line, "", 0, 5,
             b"Permission denied", [BBS]),
            # The member is "bbs:", which is no account of this machine.
            ("a member with a colon after it", f"bbs:x:{BBS}:{BBS}::/:/bin/sh\n",
             "staff:x:4410:bbs:\n", 4410, 5, b"and so by bbs:, but", [BBS]),
            # initgroups reads comments too: a login of bbs has the group.
            ("a group line in a comment", f"bbs:x:{BBS}:{BBS}::/:/bin/sh\n",
             f"#sysops:x:{SYSOPS}:bbs\n", SYSOPS, 0, b"", [BBS, SYSOPS]),
        ]
        for case, passwd, group, display_group, status, message, groups in cases:
            with self.subTest(case=case):
                self.assertEqual(self.glibc_groups(ROOT_LINES + passwd, GROUP_LINES + group),
                                 groups)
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
    """A board that is all root's, whose configuration another account may
    change: it points into root's own place."""

    def setUp(self):
        super().setUp()
        self.steered = self.root_place.encode() + b"/precious\r\nBoard\r\nC:WORK\r\n"

    def fresh_configuration(self, data):
        os.remove(self.path("MORVANE.CFG"))
        self.write("MORVANE.CFG", data)

    @needs_root
    @needs_setfacl
    def test_is_refused_or_read_with_that_accounts_rights(self):
        elsewhere = tempfile.mkdtemp(prefix="morvane-board-account-")
        self.addCleanup(shutil.rmtree, elsewhere, True)
        os.chmod(elsewhere, 0o755)

        def group_of(gid):
            def plant():
                self.fresh_configuration(self.steered)
                os.chown(self.path("MORVANE.CFG"), 0, gid)
                os.chmod(self.path("MORVANE.CFG"), 0o664)
            return plant

        def every_account():
            self.fresh_configuration(self.steered)
            os.chmod(self.path("MORVANE.CFG"), 0o666)

        def acl_entry(entry, who):
            def plant():
                self.fresh_configuration(b"display\\bullet2\r\nTest Board\r\nC:WORK\r\n")
                subprocess.run(["setfacl", "-m", entry, self.path("MORVANE.CFG")], check=True)
                self.write_as(who, "MORVANE.CFG", self.steered)
            return plant

        def roots_link_to_an_accounts_file():
            target = os.path.join(elsewhere, "board.cfg")
            with open(target, "wb") as f:
                f.write(self.steered)
            os.chown(target, BBS, BBS)
            os.remove(self.path("MORVANE.CFG"))
            os.symlink(target, self.path("MORVANE.CFG"))

        cases = [  # how, the message's words
            ("a group of two accounts", group_of(SYSOPS),
             b"MORVANE.CFG may be changed by group sysops (gid 4300), and so by bbs (uid 4243) "
             b"and by ops (uid 4244); a run as root takes the rights of one account alone, so "
             b"take the group's write permission away (chmod g-w MORVANE.CFG), or run morvane "
             b"as the board's own account"),
            # That account's rights are taken, and they do not reach root's place.
            ("a group of the board's account alone", group_of(SOLO), b"Permission denied"),
            ("every account", every_account, b"may be changed by every account"),
            ("an ACL entry for a uid that no file names",
             acl_entry(f"u:{STRANGER}:rw", as_uid(STRANGER, STRANGER)),
             b"MORVANE.CFG may be changed, through an ACL entry, by uid 4302, which /etc/passwd "
             b"does not name"),
            ("an ACL entry for a group", acl_entry(f"g:{SYSOPS}:rw", as_uid(OPS, OPS, [SYSOPS])),
             b"MORVANE.CFG may be changed, through an ACL entry, by group sysops (gid 4300), and "
             b"so by bbs (uid 4243) and by ops (uid 4244)"),
            ("root's link to an account's file", roots_link_to_an_accounts_file,
             b"Permission denied"),
        ]
        for case, plant, message in cases:
            with self.subTest(case=case):
                plant()
                result = self.run_as_root(ACCOUNTS, GROUPS)
                self.assertEqual(result.returncode, 5, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(self.root_place_listing(), [])
                self.assert_yesterdays()
        # Root's own configuration is followed as ever, and an ACL entry
        # that its mask keeps from writing lets no one in.
        self.fresh_configuration(b"display\\bullet2\r\nTest Board\r\nC:WORK\r\n")
        subprocess.run(["setfacl", "-m", f"u:{STRANGER}:rw,m::r", self.path("MORVANE.CFG")],
                       check=True)
        result = self.run_as_root(ACCOUNTS, GROUPS)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_bulletins([(b"Ann", b"03/01")])

    @needs_root
    def test_a_member_of_group_0_cannot_steer_it(self):
        # Set-up as root with umask 002 makes a configuration that group 0
        # may write; ops is in group 0, and rewrites it.
        os.remove(self.path("MORVANE.CFG"))
        result = self.run_as_root(ACCOUNTS, GROUPS, args=["/C"],
                                  stdin=b"display\\bullet2\r\nBoard\r\nC:WORK\r\n",
                                  preexec=lambda: os.umask(0o002))
        self.assertEqual(result.returncode, 0, result.stderr)
        info = os.stat(self.path("MORVANE.CFG"))
        self.assertEqual((info.st_uid, info.st_gid, info.st_mode & 0o777), (0, 0, 0o664))
        self.write_as(as_uid(OPS, OPS, [0]), "MORVANE.CFG", self.steered)
        groups = GROUPS.replace("root:x:0:\n", "root:x:0:ops\n")
        result = self.run_as_root(ACCOUNTS, groups)
        # The run takes the rights of ops, the one account that may change it.
        self.assertEqual(result.returncode, 5, result.stderr)
        self.assertIn(b"Permission denied", result.stderr)
        self.assertEqual(self.root_place_listing(), [])
        self.assert_yesterdays()

    @needs_root
    def test_set_up_replaces_a_group_writable_configuration(self):
        # Set-up reads nothing from the old file, so its mode steers nothing.
        os.chown(self.path("MORVANE.CFG"), 0, NOBODY)
        os.chmod(self.path("MORVANE.CFG"), 0o664)
        result = self.run_morvane("/C", stdin=b"a\r\nb\r\nc\r\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read("MORVANE.CFG"), b"a\r\nb\r\nc\r\n")


class BoardAccountsConfiguration(RootBoard):

    @needs_root
    @needs_setfacl
    def test_an_acl_entry_for_another_account_is_refused(self):
        # The board is all bbs's; an ACL entry lets uid 4302 rewrite its
        # configuration, to point into bbs's own place.
        bbs_place = tempfile.mkdtemp(prefix="morvane-bbs-")
        self.addCleanup(shutil.rmtree, bbs_place, True)
        os.chown(bbs_place, BBS, BBS)
        os.chmod(bbs_place, 0o700)
        for root, dirs, files in os.walk(self.dir):
            for name in [root] + [os.path.join(root, n) for n in dirs + files]:
                os.lchown(name, BBS, BBS)
        subprocess.run(["setfacl", "-m", f"u:{STRANGER}:rw", self.path("MORVANE.CFG")], check=True)
        self.write_as(as_uid(STRANGER, STRANGER), "MORVANE.CFG",
                      bbs_place.encode() + b"/planted\r\nBoard\r\nC:WORK\r\n")
        result = self.run_as_root(ACCOUNTS, GROUPS)
        self.assertEqual(result.returncode, 5, result.stderr)
        self.assertIn(b"MORVANE.CFG may be changed, through an ACL entry, by uid 4302, but ",
                      result.stderr)
        self.assertIn(b" belongs to bbs (uid 4243); a run as root takes the rights of one account "
                      b"alone", result.stderr)
        self.assertIn(b"(setfacl -x u:4302 MORVANE.CFG)", result.stderr)
        self.assertEqual(os.listdir(bbs_place), [])
        self.assert_yesterdays()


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
        # The board's directory is the account's, and so is the run; the
        # account keeps swapping root's MORVANE.CFG with its own, which
        # points into root's place. The run reads the file it judged, or
        # refuses when the swap came between its look and its read.
        os.chown(self.dir, NOBODY, 0)
        for name in ("display", "display/bullet2.clr", "display/bullet2.bbs"):
            os.chown(self.path(name), NOBODY, NOBODY)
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
        self.assertIn(0, statuses)  # root's file, read with the account's rights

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


class HardLinkInAGroupsDirectory(RootBoard):

    @needs_root
    def test_a_member_of_the_group_cannot_publish_roots_file(self):
        # Root's board, whose WORK directory the group solo (bbs) may write.
        # Where the system lets anyone link a file it cannot read, bbs links
        # a root-only file there as the user file.
        os.chmod(self.root_place, 0o755)
        secret = os.path.join(self.root_place, "secret")
        with open(secret, "wb") as f:
            f.write(user(b"Secret", b"03/03/33"))
        os.chmod(secret, 0o600)
        os.chown(self.path("WORK"), 0, SOLO)
        os.chmod(self.path("WORK"), 0o2775)
        switch = "/proc/sys/fs/protected_hardlinks"
        try:
            with open(switch) as f:
                protected = f.read()
            with open(switch, "w") as f:
                f.write("0")
        except OSError as error:
            self.skipTest(f"cannot set fs.protected_hardlinks here: {error}")
        try:
            subprocess.run([*as_uid(BBS, BBS, [SOLO]), "sh", "-c",
                            f"rm -f WORK/SFUSERS.DAT && ln {secret} WORK/SFUSERS.DAT"],
                           cwd=self.dir, check=True, timeout=60)
        finally:
            with open(switch, "w") as f:
                f.write(protected)
        result = self.run_as_root(ACCOUNTS, GROUPS)
        self.assertEqual(result.returncode, 5, result.stderr)
        self.assertIn(b"WORK may be changed by group solo (gid 4301), "
                      b"and so by bbs (uid 4243); a run as root that keeps root's rights follows "
                      b"nothing that another account may change, so take the group's write "
                      b"permission away (chmod g-w WORK), or run morvane as that account",
                      result.stderr)
        self.assert_yesterdays()


class CapabilitiesAfterTheSwitch(RootBoard):

    @needs_root
    def test_none_are_left_whatever_securebits_say(self):
        # The board is all bbs's, and its configuration points into root's
        # place. Started with SECBIT_NO_SETUID_FIXUP, as a service manager's
        # SecureBits= can start it, the run would keep root's capabilities
        # when it takes the account's uid.
        for root, dirs, files in os.walk(self.dir):
            for name in [root] + [os.path.join(root, n) for n in dirs + files]:
                os.lchown(name, BBS, BBS)
        self.write("MORVANE.CFG", self.root_place.encode() + b"/planted\r\nBoard\r\nC:WORK\r\n")
        os.chown(self.path("MORVANE.CFG"), BBS, BBS)
        result = self.run_as_root(ACCOUNTS, GROUPS,
                                  before=["setpriv", "--securebits", "+no_setuid_fixup"])
        self.assertEqual(result.returncode, 5, result.stderr)
        self.assertIn(b"Permission denied", result.stderr)
        self.assertEqual(self.root_place_listing(), [])
        self.assert_yesterdays()


if __name__ == "__main__":
    unittest.main()
