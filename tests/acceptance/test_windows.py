"""The Windows program under wine, redirected: the example board's bulletins
byte for byte, and the failures with their DOS numbers and yesterday's
bulletins kept. Wine's clock is the machine's, so the expected entries are
those of the current month."""

import datetime
import os
import shutil
import subprocess
import tempfile
import unittest

import libfaketime
from board_cases import (LATE_DATES, SHARED_RUNS, board_files, expected_board, month_entries,
                         read_board, write_board)
from expected import BANNER, CRLF, SPLIT_USERS, bulletins, write_sparse_users
from tempdir import NOT_IN_ZIPS, check_licence_texts, check_readme_text, release_zip
from test_windows_imports import PeImage
from windows_start import seconds, skip_unless_programs_start, windows_path

EXE = os.environ["MORVANE_EXE"]
WINE_RUN = os.environ["WINE_RUN"]
BOARD = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "board")
NIGHTLY = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "windows", "NIGHTLY.BAT")


def user_record(name, date):
    record = bytearray(b"#" * 315)
    record[0:1 + len(name)] = bytes([len(name)]) + name
    record[105:106 + len(date)] = bytes([len(date)]) + date
    return bytes(record)


class WindowsBoard(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        skip_unless_programs_start()

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="morvane-windows-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        shutil.copytree(BOARD, self.dir, dirs_exist_ok=True)

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def run_exe(self, cwd=None):
        month = datetime.date.today().month
        result = subprocess.run([WINE_RUN, EXE], cwd=cwd or self.dir, capture_output=True,
                                timeout=seconds(120),
                                stdin=subprocess.DEVNULL)
        # A run across midnight at a month's end would see two months.
        self.assertEqual(datetime.date.today().month, month)
        return result, month

    def read(self, name):
        with open(self.path("display", name), "rb") as f:
            return f.read()

    def test_the_example_board(self):
        result, month = self.run_exe()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b"".join(piece + CRLF for piece in BANNER))
        with open(self.path("WORK", "SFUSERS.DAT"), "rb") as f:
            clr, bbs = bulletins(month_entries(f.read(), month))
        self.assertEqual(self.read("bullet2.clr"), clr)
        self.assertEqual(self.read("bullet2.bbs"), bbs)
        self.assertEqual(sorted(os.listdir(self.path("display"))),
                         [".keep", "bullet2.bbs", "bullet2.clr"])

    def test_a_failed_standard_output_is_error_101_and_a_closed_pipe_is_quiet(self):
        with open("/dev/full", "wb") as full:
            result = subprocess.run([WINE_RUN, EXE], cwd=self.dir, stdout=full,
                                    stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=120)
        self.assertEqual(result.returncode, 101, result.stderr)
        self.assertIn(b"cannot write standard output", result.stderr)
        self.assertEqual(sorted(os.listdir(self.path("display"))), [".keep"])
        reader, writer = os.pipe()
        os.close(reader)
        result = subprocess.run([WINE_RUN, EXE], cwd=self.dir, stdout=writer,
                                stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=120)
        os.close(writer)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn(b"morvane:", result.stderr)
        self.assertEqual(sorted(os.listdir(self.path("display"))),
                         [".keep", "bullet2.bbs", "bullet2.clr"])

    def test_a_big_board_read_in_two_halves_at_once(self):
        # Mostly empty records, with users at its start, around its middle and
        # at its end: every user born in the month comes out, in file order.
        month = datetime.date.today().month
        count = SPLIT_USERS + 50000
        records = []
        for i in (*range(5000), *range(count // 2 - 5000, count // 2 + 5000),
                  *range(count - 5000, count)):
            date = b"%02d/%02d/70" % (month if i % 7 == 0 else month % 12 + 1, i % 28 + 1)
            records.append((i, user_record(b"User %d" % i, date)))
        write_sparse_users(self.path("WORK", "SFUSERS.DAT"), count, records)
        result, month = self.run_exe()
        self.assertEqual(result.returncode, 0, result.stderr)
        clr, bbs = bulletins(month_entries(b"".join(record for _, record in records), month))
        self.assertEqual(self.read("bullet2.clr"), clr)
        self.assertEqual(self.read("bullet2.bbs"), bbs)

    def check_dated_run(self, date, line):
        """The example board's run on `date` (libfaketime preloaded into wine
        sets the clock that Windows' own calls read there): the date line,
        the banner and that month's bulletins. Returns the month's entries."""
        with open(self.path("WORK", "SFUSERS.DAT"), "rb") as f:
            entries = month_entries(f.read(), int(date[5:7]))
        env = dict(os.environ, LD_PRELOAD=libfaketime.path(), FAKETIME=f"@{date} 12:00:00")
        result = subprocess.run([WINE_RUN, EXE], cwd=self.dir, capture_output=True,
                                timeout=seconds(120), stdin=subprocess.DEVNULL, env=env)
        self.assertEqual((result.returncode, result.stderr), (0, line + CRLF))
        self.assertEqual(result.stdout, b"".join(piece + CRLF for piece in BANNER))
        clr, bbs = bulletins(entries)
        self.assertEqual(self.read("bullet2.clr"), clr)
        self.assertEqual(self.read("bullet2.bbs"), bbs)
        return entries

    def test_dates_past_2038(self):
        for date, line in LATE_DATES:
            with self.subTest(date=date):
                self.check_dated_run(date, line)

    def test_every_month_lists_its_users(self):
        # October to December are the months whose number is two digits:
        # "10", "11" and "12" must select their users as "03" does.
        for date, line in (("2026-10-01", b"Today is Thursday, 10/1/2026"),
                           ("2026-11-30", b"Today is Monday, 11/30/2026"),
                           ("2026-12-18", b"Today is Friday, 12/18/2026")):
            with self.subTest(date=date):
                entries = self.check_dated_run(date, line)
                self.assertTrue(entries, "the example board has users born in that month")

    def test_the_runs_every_host_shares(self):
        for case in SHARED_RUNS:
            with self.subTest(case["name"]):
                root = os.path.join(self.dir, case["name"])
                month = datetime.date.today().month
                files = board_files(case, month)
                write_board(root, files, case.get("read_only", ()))
                result, month = self.run_exe(cwd=root)
                self.assertEqual(result.returncode, case["status"], result.stderr)
                if case["status"]:
                    self.assertRegex(result.stdout, rb"\r\nRuntime error %03d at "
                                     rb"[0-9A-F]{4}:[0-9A-F]{4}\.\r\n$" % case["status"])
                self.assertEqual(read_board(root), expected_board(case, files, month))

    def test_a_device_is_refused_and_yesterdays_bulletins_stay(self):
        cases = [
            # (case, bulletin base name, device the user file leads to)
            ("user file is the null device", "display\\bullet2", "/dev/null"),
            ("user file is an endless device", "display\\bullet2", "/dev/zero"),
        ] + [("bulletin named " + name, name, None) for name in ("PRN", "LPT1", "CON", "NUL", "AUX")]
        for case, base, device in cases:
            with self.subTest(case=case):
                shutil.copytree(BOARD, self.dir, dirs_exist_ok=True)
                for name in ("bullet2.clr", "bullet2.bbs"):
                    with open(self.path("display", name), "wb") as f:
                        f.write(b"yesterday")
                with open(self.path("MORVANE.CFG"), "wb") as f:
                    f.write(base.encode() + b"\r\nBoard\r\nWORK\r\n")
                users = self.path("WORK", "SFUSERS.DAT")
                if device:
                    os.remove(users)
                    os.symlink(device, users)
                result, _ = self.run_exe()
                self.assertEqual(result.returncode, 5, result.stderr)
                self.assertIn(b"it is a device", result.stderr)
                self.assertEqual(self.read("bullet2.clr"), b"yesterday")
                self.assertEqual(self.read("bullet2.bbs"), b"yesterday")
                os.remove(users)

    def test_leftovers_of_killed_runs_are_swept(self):
        leftovers = [".bullet2.clr.AB12CD", ".bullet2.bbs.zz99ZZ", ".BULLET2.CLR.QQQQQQ"]
        others = [".bullet2.clr.AB12C", ".bullet2.clr.AB12CD.old", ".other.clr.AB12CD"]
        for name in leftovers + others:
            with open(self.path("display", name), "wb") as f:
                f.write(b"x" * 100000)
        result, _ = self.run_exe()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(self.path("display"))),
                         sorted([".keep", "bullet2.bbs", "bullet2.clr"] + others))

    def test_overlapping_runs_take_turns(self):
        # Two boards' runs write the same bulletins; each pair must come whole
        # from one run, every run must succeed, and a reader must always find both.
        month = datetime.date.today().month
        display = windows_path(self.path("display", "bullet2"))
        for name in ("bullet2.clr", "bullet2.bbs"):
            with open(self.path("display", name), "wb") as f:
                f.write(b"yesterday")
        runs = []
        for board in ("one", "two"):
            os.makedirs(self.path(board, "WORK"))
            with open(self.path(board, "MORVANE.CFG"), "wb") as f:
                f.write(display.encode() + b"\r\n" + board.encode() + b"\r\nWORK\r\n")
            with open(self.path(board, "WORK", "SFUSERS.DAT"), "wb") as f:
                f.write(user_record(board.encode() * 3, b"%02d/01/70" % month))
        for board in ("one", "two") * 4:
            runs.append(subprocess.Popen([WINE_RUN, EXE], cwd=self.path(board),
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.PIPE))
        missing = []
        while any(run.poll() is None for run in runs):
            for name in ("bullet2.clr", "bullet2.bbs"):
                if not os.path.exists(self.path("display", name)):
                    missing.append(name)
        statuses = [(run.communicate(timeout=seconds(120))[1], run.returncode) for run in runs]
        self.assertEqual([status for _, status in statuses], [0] * len(runs), statuses)
        self.assertEqual(missing, [])
        clr, bbs = self.read("bullet2.clr"), self.read("bullet2.bbs")
        self.assertEqual((b"oneoneone" in clr, b"twotwotwo" in clr),
                         (b"oneoneone" in bbs, b"twotwotwo" in bbs))
        self.assertNotEqual(b"oneoneone" in clr, b"twotwotwo" in clr)


class ReleaseZip(unittest.TestCase):

    def test_holds_the_program_the_readme_the_batch_file_and_the_licence(self):
        package = release_zip(self)
        self.assertEqual(sorted(package.namelist()), ["LICENSE.TXT", "NIGHTLY.BAT", "NOTICES.TXT",
                                                      "README.TXT", "morvane.exe"])
        with open(NIGHTLY, "rb") as f:
            self.assertEqual(package.read("NIGHTLY.BAT"), f.read())
        readme = package.read("README.TXT")
        check_readme_text(self, readme, b"WINDOWS", [b"DOS", *NOT_IN_ZIPS])
        # Nothing of Linux's, and how to schedule the batch file.
        for linux in (b"cron", b"/srv/", b"systemd", b"sudo"):
            self.assertNotIn(linux, readme)
        words = b" ".join(readme.split())
        for said in (b"schtasks /create", b"/st 00:05:00", b"/st 00:05 ", b"MORVANE.LOG",
                     b"Pentium Pro-class"):
            self.assertIn(said, words)
        check_licence_texts(self, package, [b"GCC Runtime Library Exception",
                                            b"Zope Public License", b"Lucent Technologies",
                                            b"Lockless Inc."])

    def test_the_program_is_stripped_and_tells_its_version(self):
        package = release_zip(self)
        program = package.read("morvane.exe")
        image = PeImage(program)
        # No symbols (the 32-bit strip leaves the table's empty place named).
        self.assertEqual(image.symbol_count, 0)
        self.assertIn(".text", image.section_names)
        self.assertEqual([name for name in image.section_names if name.startswith(".debug")], [])
        self.assertNotIn(os.path.abspath(os.path.join(BOARD, "..", "..")).encode(), program)
        self.assertLess(len(program), 0.6 * os.path.getsize(EXE))
        version = os.environ["VERSION"]
        numbers = tuple(int(n) for n in version.split(".")) + (0,) * (4 - version.count(".") - 1)
        file_version, product_version, strings = image.version_info()
        self.assertEqual((file_version, product_version), (numbers, numbers))
        self.assertEqual(strings["FileVersion"], version)
        self.assertEqual(strings["ProductVersion"], version)
        self.assertEqual(strings["OriginalFilename"], "morvane.exe")
        self.assertIn("birthday bulletins", strings["FileDescription"])
        self.assertIn("the morvane developers", strings["LegalCopyright"])


if __name__ == "__main__":
    unittest.main()
