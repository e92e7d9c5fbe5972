"""The Debian package's nightly timer and its sandboxed service, rated and run
for real.

Units: systemd-analyze rates the service as shipped, and as a sysop sets it
up (a drop-in naming the board's account), at 1.0 or less: SAFE.

Nights: systemd runs as PID 1 of private PID, mount, network, UTS, IPC and
cgroup namespaces, on the machine's own root file system under an overlay
whose writes go to memory, so the package is installed there and the machine
is left as it was; the cgroups it makes are below ones of the test's own,
removed at the end. The
boards live in a temporary directory of this machine's, bound into that
system at /srv/boards. There the package is installed with dpkg, the units
are checked with systemd-analyze verify, the timer is enabled as the README
says, and the service is started: the bulletins come from the board's
account, and a board that cannot be written, or whose MORVANE.CFG points
outside it, ends the unit as failed with the reason in the journal and
nothing written. systemd as PID 1 of a namespace ignores SIGTERM; SIGKILL
ends it and every process of the namespace, whose mounts go with it.

Usage: python3 test_units.py path/to/morvane_<version>_<arch>.deb
Needs root, unshare and nsenter for the nights; says why it skips them."""

import datetime
import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "acceptance"))
from board_cases import BOARD, month_entries  # noqa: E402
from expected import bulletins  # noqa: E402

DEB = None  # set from the command line
UNITS = "usr/lib/systemd/system"
BOARDS = "/srv/boards"
ACCOUNT = "tarnwick"

# Runs in the new namespaces as their PID 1 until it becomes systemd. It
# moves into cgroups of its own ($3: one "directory|type|options|name" for
# each hierarchy, made beforehand), and makes them the root of a cgroup
# namespace, so that the cgroups systemd makes are all below them.
BOOT = r"""
set -e
for hierarchy in $3; do
  echo 0 >"${hierarchy%%|*}/cgroup.procs"
done
exec unshare --cgroup sh -c "$4" sh "$1" "$2" "$3"
"""

# Then: the overlay over this machine's root, the kernel's file systems (the
# cgroup hierarchies mounted afresh, so that they show the namespace's), the
# boards' directory, and the overlay made the root. systemd starts only the
# basic system: the services that this machine has enabled are not for it.
SYSTEM = r"""
set -e
top=$1 boards=$2
mount -t tmpfs tmpfs "$top"
mkdir "$top/upper" "$top/work" "$top/root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$top/upper,workdir=$top/work" "$top/root"
root=$top/root
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount -t tmpfs -o mode=755 tmpfs "$root/sys/fs/cgroup"
for hierarchy in $3; do
  old=$IFS IFS='|'
  set -- $hierarchy
  IFS=$old
  mkdir "$root/sys/fs/cgroup/$4"
  mount -t "$2" -o "$3" cgroup "$root/sys/fs/cgroup/$4"
done
mount --rbind /dev "$root/dev"
mount -t tmpfs tmpfs "$root/run"
mount -t tmpfs tmpfs "$root/tmp"
mkdir -p "$root/srv/boards"
mount --bind "$boards" "$root/srv/boards"
cd "$root"
mkdir -p .host
pivot_root . .host
umount -l /.host
rmdir /.host
exec /lib/systemd/systemd --system --unit=basic.target </dev/null >/run/systemd-boot.log 2>&1
"""


def cgroup_hierarchies(name):
    """A new cgroup called `name` below this process's own in each of this
    machine's hierarchies, as (directory, file system type, mount options,
    name for /sys/fs/cgroup)."""
    mounts = {}
    with open("/proc/self/mountinfo") as f:
        for line in f:
            fields = line.split()
            kind = fields[fields.index("-") + 1]
            if kind in ("cgroup", "cgroup2") and fields[3] == "/":
                options = fields[fields.index("-") + 3].split(",")
                controllers = ",".join(o for o in options if o not in ("rw", "ro"))
                mounts[controllers if kind == "cgroup" else ""] = (fields[4], kind)
    found = []
    with open("/proc/self/cgroup") as f:
        for line in f:
            _, controllers, path = line.rstrip("\n").split(":", 2)
            if controllers not in mounts:
                continue
            mount, kind = mounts[controllers]
            directory = os.path.join(mount + path, name)
            os.mkdir(directory)
            if "cpuset" in controllers.split(","):
                # A new cpuset takes no process until it has processors and memory.
                for knob in ("cpuset.cpus", "cpuset.mems"):
                    with open(os.path.join(mount + path, knob)) as parent, \
                            open(os.path.join(directory, knob), "w") as child:
                        child.write(parent.read())
            options = controllers if kind == "cgroup" else "rw"
            label = os.path.basename(mount)
            found.append((directory, kind, options, label))
    return found


def remove_cgroups(hierarchies, deadline):
    """Removes the cgroups below each of `hierarchies`, deepest first, once the
    processes that were in them are gone."""
    for directory, *_ in hierarchies:
        if not os.path.isdir(directory):
            continue
        tree = [root for root, _, _ in os.walk(directory)]
        for cgroup in reversed(tree):
            # The kernel takes a killed process out of its cgroup once it has
            # exited, after the kill's return.
            while True:
                with open(os.path.join(cgroup, "cgroup.procs")) as f:
                    if not f.read().strip():
                        break
                if time.monotonic() > deadline:
                    raise AssertionError(cgroup + " still holds processes")
                time.sleep(0.05)
            os.rmdir(cgroup)


def exposure(unit):
    """systemd-analyze's overall exposure of a unit file, offline."""
    result = subprocess.run(["systemd-analyze", "security", "--offline=true", "--no-pager", unit],
                            capture_output=True, text=True, timeout=60)
    match = re.search(r"Overall exposure level for \S+: (\d+\.\d+)", result.stdout)
    if not match:
        raise AssertionError("no exposure level from systemd-analyze: " + result.stdout
                             + result.stderr)
    return float(match.group(1))


class Units(unittest.TestCase):

    def test_the_service_rates_safe_as_shipped_and_as_set_up(self):
        if not shutil.which("systemd-analyze"):
            self.skipTest("no systemd-analyze here (package systemd)")
        root = tempfile.mkdtemp(prefix="morvane-units-")
        self.addCleanup(shutil.rmtree, root)
        subprocess.run(["dpkg-deb", "-x", DEB, root], check=True)
        units = os.path.join(root, UNITS)
        self.assertEqual(sorted(os.listdir(units)), ["morvane@.service", "morvane@.timer"])
        instance = os.path.join(units, "morvane@srv-bbs.service")
        shutil.copy(os.path.join(units, "morvane@.service"), instance)
        os.mkdir(instance + ".d")
        with open(os.path.join(instance + ".d", "account.conf"), "w") as f:
            f.write("[Service]\nUser=bbs\n")
        for unit in (os.path.join(units, "morvane@.service"), instance):
            with self.subTest(unit=os.path.basename(unit)):
                level = exposure(unit)
                print(f"\n{os.path.basename(unit)}: exposure {level}", file=sys.stderr)
                self.assertLessEqual(level, 1.0)


def free_uid():
    """A user and group number that no account of this machine has."""
    for uid in range(4300, 60000):
        try:
            pwd.getpwuid(uid)
        except KeyError:
            return uid
    raise AssertionError("no free user number")


def why_no_namespace():
    """None where systemd can be started in namespaces of its own here."""
    if os.geteuid() != 0:
        return "needs root, to make a PID and mount namespace"
    for tool in ("unshare", "nsenter", "dpkg", "useradd"):
        if not shutil.which(tool):
            return f"no {tool} here"
    if not os.path.exists("/lib/systemd/systemd"):
        return "no systemd here (package systemd)"
    probe = subprocess.run(["unshare", "-fpm", "--propagation", "private", "true"],
                           capture_output=True, text=True, timeout=30)
    if probe.returncode != 0:
        return "cannot make a PID and mount namespace here: " + probe.stderr.strip()
    return None


class Nights(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        reason = why_no_namespace()
        if reason:
            raise unittest.SkipTest(reason)
        cls.top = tempfile.mkdtemp(prefix="morvane-systemd-")
        cls.boards = tempfile.mkdtemp(prefix="morvane-boards-")
        os.chmod(cls.boards, 0o755)
        cls.pid = cls.system = None
        try:
            cls.hierarchies = cgroup_hierarchies(os.path.basename(cls.top))
            hierarchy_list = " ".join("|".join(hierarchy) for hierarchy in cls.hierarchies)
            # PID, mount, network, UTS and IPC namespaces: nothing that the
            # system there does reaches this machine's.
            cls.system = subprocess.Popen(
                ["unshare", "-fpmnui", "--propagation", "private", "sh", "-c", BOOT, "sh",
                 cls.top, cls.boards, hierarchy_list, SYSTEM],
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            cls.pid = cls.manager_pid()
            cls.boot()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def manager_pid(cls):
        """The host's number of the namespace's PID 1, once it is systemd."""
        children = f"/proc/{cls.system.pid}/task/{cls.system.pid}/children"
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            try:
                with open(children) as f:
                    pids = f.read().split()
                if pids:
                    with open(f"/proc/{pids[0]}/comm") as f:
                        if f.read().strip() == "systemd":
                            return int(pids[0])
            except FileNotFoundError:
                pass
            if cls.system.poll() is not None:
                raise AssertionError("the namespace's start failed: "
                                     + cls.system.stdout.read().decode(errors="replace"))
            time.sleep(0.05)
        raise AssertionError("systemd did not start in the namespace within 30 seconds")

    @classmethod
    def boot(cls):
        """Waits for the system to be up, installs the package and adds the
        board's account."""
        # systemctl talks to the manager through this socket, there once the
        # manager has set itself up.
        socket = f"/proc/{cls.pid}/root/run/systemd/private"
        deadline = time.monotonic() + 60
        while not os.path.exists(socket):
            if time.monotonic() > deadline:
                raise AssertionError("systemd made no socket within 60 seconds")
            time.sleep(0.05)
        result = cls.ns("systemctl", "is-system-running", "--wait", timeout=120)
        if result.stdout.strip() not in ("running", "degraded"):
            raise AssertionError("the namespace's system is not up: " + result.stdout
                                 + result.stderr + cls.ns("cat", "/run/systemd-boot.log").stdout)
        shutil.copy(DEB, os.path.join(cls.boards, "morvane.deb"))
        cls.ns_ok("dpkg", "-i", BOARDS + "/morvane.deb")
        cls.uid = free_uid()
        cls.ns_ok("useradd", "--no-create-home", "--user-group", "--uid", str(cls.uid),
                  "--shell", "/usr/sbin/nologin", ACCOUNT)

    @classmethod
    def tearDownClass(cls):
        # SIGKILL to the namespace's PID 1 ends every process in it, and its
        # mounts go with the mount namespace.
        if cls.pid:
            os.kill(cls.pid, signal.SIGKILL)
        if cls.system:
            cls.system.kill()
            cls.system.wait(timeout=30)
            cls.system.stdout.close()
        remove_cgroups(getattr(cls, "hierarchies", []), time.monotonic() + 30)
        os.rmdir(cls.top)
        shutil.rmtree(cls.boards)

    @classmethod
    def ns(cls, *command, timeout=60):
        """A command in the namespace's system, as its root."""
        return subprocess.run(["nsenter", "-t", str(cls.pid), "-m", "-p", "-r", "-w", *command],
                              capture_output=True, text=True, timeout=timeout,
                              stdin=subprocess.DEVNULL)

    @classmethod
    def ns_ok(cls, *command):
        result = cls.ns(*command)
        if result.returncode != 0:
            raise AssertionError(f"{' '.join(command)}: status {result.returncode}: "
                                 + result.stdout + result.stderr)
        return result.stdout

    def board(self, name, config=None):
        """A copy of the example board in /srv/boards/<name>, the account's
        own; returns its path on this machine and its unit's instance."""
        path = os.path.join(self.boards, name)
        shutil.copytree(BOARD, path)
        if config is not None:
            with open(os.path.join(path, "MORVANE.CFG"), "wb") as f:
                f.write(config)
        for root, dirs, files in os.walk(path):
            for entry in [root] + [os.path.join(root, f) for f in files]:
                os.chown(entry, self.uid, self.uid)
        self.addCleanup(shutil.rmtree, path)
        instance = self.ns_ok("systemd-escape", "--path", f"{BOARDS}/{name}").strip()
        return path, instance

    def name_account(self, instance):
        """The drop-in that the README has a sysop write."""
        drop_in = f"/etc/systemd/system/morvane@{instance}.service.d"
        self.ns_ok("sh", "-c", f"mkdir -p {drop_in} && printf '[Service]\\nUser={ACCOUNT}\\n' "
                               f">{drop_in}/account.conf && systemctl daemon-reload")

    def unit_state(self, instance):
        shown = self.ns_ok("systemctl", "show", f"morvane@{instance}.service", "-p", "Result",
                           "-p", "ExecMainStatus", "-p", "ActiveState")
        return dict(line.split("=", 1) for line in shown.split())

    def journal(self, instance):
        self.ns_ok("journalctl", "--sync")
        return self.ns_ok("journalctl", "--no-pager", "-o", "cat", "-u",
                          f"morvane@{instance}.service")

    def test_units_are_installed_not_enabled_and_verify_clean(self):
        _, instance = self.board("verified")
        self.assertEqual(self.ns("systemctl", "is-enabled", f"morvane@{instance}.timer")
                         .stdout.strip(), "disabled")
        self.name_account(instance)
        # verify takes files: the template's own, under the instance's names.
        result = self.ns("sh", "-c",
                         f"cd /tmp && for unit in service timer; do "
                         f"cp /{UNITS}/morvane@.$unit morvane@{instance}.$unit; done && "
                         f"systemd-analyze verify morvane@{instance}.service "
                         f"morvane@{instance}.timer")
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

    def test_a_night_writes_the_bulletins_as_the_boards_account(self):
        path, instance = self.board("tarnwick")
        self.name_account(instance)
        self.ns_ok("systemctl", "enable", "--now", f"morvane@{instance}.timer")
        timers = self.ns_ok("systemctl", "list-timers", "--all", "--no-pager")
        self.assertIn(f"morvane@{instance}.timer", timers)
        month = datetime.date.today().month
        self.ns_ok("systemctl", "start", f"morvane@{instance}.service")
        self.assertEqual(datetime.date.today().month, month)
        self.assertEqual(self.unit_state(instance)["Result"], "success")
        with open(os.path.join(path, "WORK", "SFUSERS.DAT"), "rb") as f:
            expected = bulletins(month_entries(f.read(), month))
        for name, data in zip(("bullet2.clr", "bullet2.bbs"), expected):
            with self.subTest(name):
                bulletin = os.path.join(path, "display", name)
                with open(bulletin, "rb") as f:
                    self.assertEqual(f.read(), data)
                self.assertEqual((os.stat(bulletin).st_uid, os.stat(bulletin).st_gid),
                                 (self.uid, self.uid))

    def test_a_night_that_may_not_write_fails_and_says_why(self):
        outside = os.path.join(self.boards, "outside")
        os.mkdir(outside)
        os.chown(outside, self.uid, self.uid)
        self.addCleanup(shutil.rmtree, outside)
        cases = [
            # (case, MORVANE.CFG, a drop-in naming the account, what the journal says)
            ("MORVANE.CFG points outside the board",
             f"{BOARDS}/outside/bullet2\r\nAstray BBS\r\nWORK\r\n".encode(), True,
             f"cannot create {BOARDS}/outside/bullet2.clr: Read-only file system"),
            ("no account named", None, False, "cannot create display/bullet2.clr: Permission denied"),
        ]
        for number, (case, config, named, said) in enumerate(cases):
            with self.subTest(case):
                path, instance = self.board(f"astray{number}", config)
                if named:
                    self.name_account(instance)
                result = self.ns("systemctl", "start", f"morvane@{instance}.service")
                self.assertNotEqual(result.returncode, 0)
                state = self.unit_state(instance)
                self.assertEqual((state["ActiveState"], state["Result"]), ("failed", "exit-code"))
                self.assertNotEqual(state["ExecMainStatus"], "0")
                journal = self.journal(instance)
                self.assertIn(said, journal)
                print(f"\n{case}: status {state['ExecMainStatus']}; the journal says: "
                      + journal.strip().replace("\n", " / "), file=sys.stderr)
                self.assertEqual(os.listdir(outside), [])
                self.assertEqual(os.listdir(os.path.join(path, "display")), [".keep"])


if __name__ == "__main__":
    if len(sys.argv) < 2 or not sys.argv[1].endswith(".deb"):
        sys.exit(__doc__.strip().split("\n\n")[-1])
    DEB = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
