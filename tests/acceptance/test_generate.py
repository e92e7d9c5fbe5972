"""The nightly run: both bulletins byte for byte, the user file's edge cases,
failures that must leave yesterday's bulletins in place, and the colour
screen as a caller's terminal draws it."""

import calendar
import datetime
import os
import resource
import signal
import subprocess
import unittest

from board_cases import (LATE_DATES, SHARED_RUNS, board_files, expected_board, read_board,
                         write_board)
from expected import SPLIT_USERS, bulletins, write_sparse_users
from harness import CommitsHeld, TempDirTest, colour_at, command, render, text_at

CONFIG = b"display\\bullet2\r\nTest Board\r\nC:WORK\r\n"


def user(name, birth_date, filler=b"#"):
    """One 315-byte record: the name at offset 0, the birth date at 105."""
    record = bytearray(filler * 315)
    record[0] = len(name)
    record[1:1 + len(name)] = name
    record[105] = len(birth_date)
    record[106:106 + len(birth_date)] = birth_date
    return bytes(record)


class Board(TempDirTest):
    """A board with MORVANE.CFG, a display directory and a work directory."""

    def setUp(self):
        super().setUp()
        self.write("MORVANE.CFG", CONFIG)
        os.mkdir(self.path("display"))

    def users(self, data):
        self.write("WORK/SFUSERS.DAT", data)

    def generate(self, date="1995-03-06", **kwargs):
        result = self.run_morvane(date=date, **kwargs)
        return result

    def assert_bulletins(self, entries):
        clr, bbs = bulletins(entries)
        self.assertEqual(self.read("display/bullet2.clr"), clr)
        self.assertEqual(self.read("display/bullet2.bbs"), bbs)
        self.assertEqual(self.listing("display"), ["bullet2.bbs", "bullet2.clr"])


class GoldenBulletins(Board):

    def test_nobody_born_this_month(self):
        self.users(user(b"Ann Smith", b"04/14/62") + user(b"Bob", b"3/01/70"))
        result = self.generate()
        self.assertEqual(result.returncode, 0)
        self.assertTrue(result.stderr.endswith(b"saying no bdays\r\n"))
        self.assert_bulletins([])

    def test_screenfuls(self):
        for count in (1, 17, 22, 39):
            with self.subTest(count=count):
                names = [b"March user %d" % i for i in range(count)]
                self.users(b"".join(user(n, b"03/%02d/80" % (i % 28 + 1)) + user(b"Other", b"04/01/80")
                                    for i, n in enumerate(names)))
                result = self.generate()
                self.assertEqual(result.returncode, 0)
                self.assertNotIn(b"saying no bdays", result.stderr)
                self.assert_bulletins([(n, b"03/%02d" % (i % 28 + 1)) for i, n in enumerate(names)])

    def test_names_dates_and_file_order(self):
        self.users(b"".join([
            user(b"A very long user name indeed", b"12/31/99"),  # cut to 20 columns
            user(b"", b"12/01/70"),                              # 20 blanks
            user(b"Twin", b"12/25/80"),
            user(b"Jos\x82 Pe\xa4a", b"12/02/81"),                # CP437 stays
            user(b"January", b"1/12/70"),
            user(b"Twin", b"12/05/82"),                          # listed again, in file order
            user(b"Short date", b"12/9"),
            user(b"Bare month", b"12"),
        ]))
        self.assertEqual(self.generate(date="2026-12-16").returncode, 0)
        self.assert_bulletins([
            (b"A very long user name indeed", b"12/31"), (b"", b"12/01"), (b"Twin", b"12/25"),
            (b"Jos\x82 Pe\xa4a", b"12/02"), (b"Twin", b"12/05"), (b"Short date", b"12/9"),
            (b"Bare month", b"12"),
        ])
        self.users(user(b"January", b"1/12/70") + user(b"Jan", b"01/12/70"))
        self.assertEqual(self.generate(date="2027-01-04").returncode, 0)
        self.assert_bulletins([(b"Jan", b"01/12")])

    def test_a_big_board_in_file_order(self):
        # Big enough to be read in two halves at once; the listed users at its
        # start, around its middle and at its end, control bytes and all, come
        # out in the order of the file.
        count = SPLIT_USERS + 50000
        records, entries = [], []
        for i in (*range(3000), *range(count // 2 - 3000, count // 2 + 3000),
                  *range(count - 3000, count)):
            name = b"User %d" % i if i % 1000 else b"Evil\x1b[2J %d" % i
            date = b"03/%02d/70" % (i % 28 + 1) if i % 5 == 0 else b"04/01/70"
            records.append((i, user(name, date)))
            if i % 5 == 0:
                entries.append((name.replace(b"\x1b", b"?"), date[:5]))
        write_sparse_users(self.path("WORK/SFUSERS.DAT"), count, records)
        self.assertEqual(self.generate().returncode, 0)
        self.assert_bulletins(entries)

    def test_short_and_partial_user_files(self):
        march = user(b"Ann", b"03/01/60")
        for data, entries in ((b"", []), (march[:314], []),
                              (march + march[:200], [(b"Ann", b"03/01")])):
            with self.subTest(size=len(data)):
                self.users(data)
                self.assertEqual(self.generate().returncode, 0)
                self.assert_bulletins(entries)

    def test_hostile_records(self):
        long_name = bytearray(user(b"", b"03/01/60", filler=b"N"))
        long_name[0] = 255                            # longer than the name's room
        long_date = bytearray(user(b"Long date", b"03/1", filler=b"3"))
        long_date[105] = 255                          # longer than the rest of the record
        self.users(user(b"Evil\x1b[2J\x10\x0c\x7f", b"03/\x0501/60") + bytes(long_name) +
                   bytes(long_date))
        self.assertEqual(self.generate().returncode, 0)
        self.assert_bulletins([
            (b"Evil?[2J???", b"03/?0"),
            (b"N" * 20, b"03/01"),
            (b"Long date", b"03/13"),
        ])


class SharedRuns(TempDirTest):

    def test_the_runs_every_host_shares(self):
        for case in SHARED_RUNS:
            with self.subTest(case["name"]):
                root = os.path.join(self.dir, case["name"])
                files = board_files(case, month=3)
                write_board(root, files, case.get("read_only", ()))
                result = self.run_morvane(cwd=root)
                self.assertEqual(result.returncode, case["status"], result.stderr)
                self.assertEqual(read_board(root), expected_board(case, files, month=3))


class LateDates(Board):
    """Dates that a signed 32-bit time cannot hold, up to the last that DOS
    holds: the date line, the month whose users are listed, and a board
    whose files and directories were last changed on that day."""

    def test_dates_past_2038(self):
        self.users(b"".join(user(b"Born in %d" % month, b"%02d/15/70" % month)
                            for month in range(1, 13)))
        for date, line in LATE_DATES:
            with self.subTest(date=date):
                day = datetime.date.fromisoformat(date)
                stamp = calendar.timegm(day.timetuple()) + 12 * 3600
                for root, names, files in os.walk(self.dir):
                    for name in [".", *names, *files]:
                        os.utime(os.path.join(root, name), (stamp, stamp))
                result = self.generate(date=date)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, line + b"\r\n")
                self.assert_bulletins([(b"Born in %d" % day.month, b"%02d/15" % day.month)])


class Failures(Board):
    """Each failure ends with its number, and yesterday's bulletins stay."""

    def setUp(self):
        super().setUp()
        self.write("display/bullet2.clr", b"yesterday's colour screen")
        self.write("display/bullet2.bbs", b"yesterday's plain screen")
        self.users(b"".join(user(b"User %d" % i, b"03/01/70") for i in range(2000)))

    def assert_failed_with(self, result, number):
        self.assertEqual(result.returncode, number)
        self.assertRegex(result.stdout,
                         rb"\r\nRuntime error %03d at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n$" % number)
        self.assertEqual(self.read("display/bullet2.clr"), b"yesterday's colour screen")
        self.assertEqual(self.read("display/bullet2.bbs"), b"yesterday's plain screen")
        self.assertEqual(self.listing("display"), ["bullet2.bbs", "bullet2.clr"])

    def test_read_only_bulletin_is_error_5(self):
        for name in ("bullet2.clr", "bullet2.bbs"):
            with self.subTest(name=name):
                os.chmod(self.path("display", name), 0o444)
                self.assert_failed_with(self.generate(), 5)
                os.chmod(self.path("display", name), 0o644)

    def start_held_run(self):
        """A nightly run that has written its new bulletins and waits to put
        them in place, held back by another run's commit."""
        held = CommitsHeld(self.path("display"))
        self.addCleanup(held.release)
        process = subprocess.Popen(command([], "1995-03-06"), cwd=self.dir,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        held.wait_for(process.pid)
        return held, process

    def test_break_key_stops_the_run_and_keeps_the_old_bulletins(self):
        _, process = self.start_held_run()
        process.send_signal(signal.SIGINT)
        _, stderr = process.communicate(timeout=30)
        self.assertEqual(process.returncode, 255)
        self.assertTrue(stderr.startswith(b"Today is ") and stderr.endswith(b"\r\n^C\r\n"), stderr)
        self.assertEqual(self.read("display/bullet2.clr"), b"yesterday's colour screen")
        self.assertEqual(self.read("display/bullet2.bbs"), b"yesterday's plain screen")
        self.assertEqual(self.listing("display"), ["bullet2.bbs", "bullet2.clr"])

    def test_a_pair_is_replaced_whole_or_not_at_all(self):
        # The plain bulletin's name is taken by a directory while the run
        # waits to commit: the colour bulletin, already in place by then,
        # gets yesterday's file back, and the line names the plain one.
        held, process = self.start_held_run()
        os.remove(self.path("display/bullet2.bbs"))
        self.write("display/bullet2.bbs/inside", b"")
        held.release()
        _, stderr = process.communicate(timeout=30)
        self.assertEqual(process.returncode, 5, stderr)
        self.assertIn(b"cannot replace display/bullet2.bbs:", stderr)
        self.assertEqual(self.read("display/bullet2.clr"), b"yesterday's colour screen")
        self.assertEqual(self.listing("display"), ["bullet2.bbs", "bullet2.clr"])
        self.assertEqual(self.listing("display/bullet2.bbs"), ["inside"])

    def test_empty_configuration_looks_in_the_root(self):
        # Three empty answers: the bulletins would be ".clr" and ".bbs" here,
        # and the user file is "\sfusers.dat", in the root directory.
        self.assertFalse(os.path.exists("/sfusers.dat"))
        self.write("MORVANE.CFG", b"\r\n\r\n\r\n")
        result = self.generate()
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"cannot open /sfusers.dat", result.stderr)
        self.assertEqual(self.listing(), ["MORVANE.CFG", "WORK", "display"])

    def test_full_disk_is_error_101(self):
        def limit_file_size():
            resource.setrlimit(resource.RLIMIT_FSIZE, (20000, 20000))
        self.assert_failed_with(self.generate(preexec=limit_file_size), 101)

    def test_too_many_open_files_is_error_4(self):
        # Each limit runs out at another open: the account files of a run as
        # root, the configuration, the directories on the way, a bulletin,
        # the user file. A sanitizer's leak check would want a descriptor of
        # its own at the end.
        environment = dict(os.environ,
                           ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
        for most in range(4, 10):
            with self.subTest(most=most):
                def limit_open_files():
                    resource.setrlimit(resource.RLIMIT_NOFILE, (most, most))
                result = subprocess.run(command([], "1995-03-06"), cwd=self.dir, env=environment,
                                        capture_output=True, timeout=60,
                                        preexec_fn=limit_open_files)
                self.assert_failed_with(result, 4)
                self.assertIn(b"Too many open files", result.stderr)


class ColourScreen(Board):

    def test_what_a_caller_sees(self):
        self.users(user(b"Ann Smith", b"03/14/62"))
        self.assertEqual(self.generate().returncode, 0)
        data = self.read("display/bullet2.clr")
        # The board consumes its lead-in codes; the screen starts after them.
        screen = render(data[data.index(b"\r\n") + 2:].decode("cp437").encode())
        box_top = "╔" + "═" * 74 + "╗"
        self.assertEqual(text_at(screen, 3, 1, 76), box_top)
        self.assertEqual(text_at(screen, 5, 1, 76), "╚" + "═" * 74 + "╝")
        self.assertEqual(text_at(screen, 4, 1, 76),
                         "║  Brenix's Spitfire Birthday Bulletin v1.2" + " " * 12 +
                         "Happy birthday, all!║")
        for row, column in ((3, 1), (3, 40), (3, 76), (4, 1), (4, 76), (5, 1), (5, 76)):
            self.assertEqual(colour_at(screen, row, column), 8, f"box at {row},{column}")
        self.assertEqual(colour_at(screen, 4, 4), 5)    # title in magenta
        self.assertEqual(colour_at(screen, 4, 40), 3)   # version in cyan
        self.assertEqual(colour_at(screen, 4, 56), 14)  # the credit in yellow
        self.assertEqual(text_at(screen, 6, 1, 80),
                         " " * 14 + "The following users have a birthday this month" + " " * 20)
        self.assertTrue(all(colour_at(screen, 6, c) == 4 for c in range(15, 61)))  # red
        self.assertEqual(text_at(screen, 7, 1, 76), " " + "═" * 74 + " ")
        self.assertEqual(colour_at(screen, 7, 2), 8)
        entry = " " * 13 + "           Ann Smith - Was born on 03/14"
        self.assertEqual(text_at(screen, 8, 1, len(entry)), entry)
        self.assertEqual(colour_at(screen, 8, 30), 3)   # name in cyan
        self.assertEqual(colour_at(screen, 8, 35), 2)   # dash in green
        self.assertEqual(colour_at(screen, 8, 40), 1)   # "Was born on" in blue
        self.assertEqual(colour_at(screen, 8, 52), 1)


if __name__ == "__main__":
    unittest.main()
