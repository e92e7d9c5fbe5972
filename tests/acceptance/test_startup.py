"""Start-up: the banner, the date line, the run mode, the missing
configuration notice, exit statuses and the run-time error report."""

import re
import signal
import subprocess
import time
import unittest

from expected import BANNER, CRLF
from harness import TempDirTest, command, colour_at, text_at

NOTICE = (b"\xfe\r\nMORVANE.CFG was not found!\r\n"
          b"Please run this program with a command line of MORVANE /C \r\n"
          b"To create/edit your configurations file!\r\n")


class RedirectedRun(TempDirTest):

    def test_standard_output_is_exactly_the_banner(self):
        result = self.run_morvane()
        self.assertEqual(result.returncode, 0)
        self.assertEqual([len(piece) for piece in BANNER], [60] * 20 + [10])
        self.assertEqual(result.stdout, b"".join(piece + CRLF for piece in BANNER))

    def test_date_line_and_notice_on_the_console(self):
        cases = [
            ("1995-03-06", b"Today is Monday, 3/6/1995\r\n"),
            ("2000-01-01", b"Today is Saturday, 1/1/2000\r\n"),
            ("2026-12-16", b"Today is Wednesday, 12/16/2026\r\n"),
            ("1999-12-31", b"Today is Friday, 12/31/1999\r\n"),
        ]
        for date, line in cases:
            with self.subTest(date=date):
                result = self.run_morvane(date=date)
                self.assertEqual(result.returncode, 0)
                # Not a terminal: only the text and its line ends.
                self.assertEqual(result.stderr, line + NOTICE)

    def test_only_slash_c_chooses_set_up(self):
        for args in (["C"], ["/cc"], ["-c"], ["/CFG"], ["/S", "/C"], [""]):
            with self.subTest(args=args):
                result = self.run_morvane(*args)
                self.assertEqual(result.returncode, 0)
                self.assertTrue(result.stderr.endswith(NOTICE))
        for args in (["/C"], ["/c", "more", "words"]):
            with self.subTest(args=args):
                result = self.run_morvane(*args, stdin=b"a\nb\nc\n")
                self.assertEqual(result.returncode, 0)
                self.assertIn(b"Please enter your BBS name", result.stderr)
                self.assertEqual(self.read("MORVANE.CFG"), b"a\r\nb\r\nc\r\n")

    def test_failed_file_operation_reports_and_exits_with_its_number(self):
        import os
        os.mkdir(self.path("Morvane.Cfg"))  # found by the search, but not a text file
        result = self.run_morvane()
        self.assertEqual(result.returncode, 5)
        banner = b"".join(piece + CRLF for piece in BANNER)
        self.assertTrue(result.stdout.startswith(banner))
        self.assertRegex(result.stdout[len(banner):],
                         rb"\ARuntime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n\Z")
        self.assertRegex(result.stderr, rb"cannot open .*Morvane\.Cfg: it is a directory\r\n")

    def test_break_key_ends_the_run_with_255(self):
        # The notice's tones take half a second; the break lands inside them
        # and is honoured by the next console operation.
        process = subprocess.Popen(command([], "1995-03-06"), cwd=self.dir,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        date_line = process.stderr.readline()  # the handler is in place by now
        time.sleep(0.1)
        process.send_signal(signal.SIGINT)
        stdout, stderr = process.communicate(timeout=30)
        self.assertEqual(process.returncode, 255)
        self.assertEqual(date_line + stderr, b"Today is Monday, 3/6/1995\r\n^C\r\n")


class TerminalRun(TempDirTest):

    def test_banner_and_date_line_on_an_80_by_25_screen(self):
        self.write("MORVANE.CFG", b"out\r\nBoard\r\nWORK\r\n")
        self.write("WORK/SFUSERS.DAT", b"")
        terminal = self.terminal([], date="2000-01-01")
        self.assertEqual(terminal.finish(), 0)
        screen = terminal.screen()
        rows = screen.display
        for row in list(range(1, 6)) + [13]:
            self.assertEqual(rows[row - 1].strip(), "", f"row {row}")
        for row in range(6, 13):
            self.assertNotEqual(rows[row - 1].strip(), "", f"row {row}")
        # The SF of lines, and B.DAY in blocks over a rule.
        self.assertEqual(text_at(screen, 6, 1, 17), " ┌──────  ┌──────")
        self.assertEqual(text_at(screen, 12, 1, 19), "─" * 19)
        self.assertEqual(text_at(screen, 11, 30, 3), "█▀█")  # the dot of B.DAY
        self.assertEqual(colour_at(screen, 12, 1), 8)        # dark grey rule
        self.assertEqual(colour_at(screen, 9, 7), 9)         # light blue strokes
        self.assertEqual(rows[13], "Today is Saturday, 1/1/2000".ljust(80))
        self.assertEqual((screen.cursor.x, screen.cursor.y), (0, 15))  # after "saying no bdays"

    def test_missing_configuration_notice(self):
        terminal = self.terminal([])
        self.assertEqual(terminal.finish(), 0)
        self.assertEqual(terminal.output.count(b"\a"), 4)  # two double tones
        screen = terminal.screen()
        self.assertEqual(text_at(screen, 10, 1, 30), " ■MORVANE.CFG was not found!  ")
        self.assertEqual(colour_at(screen, 10, 2), 12)
        self.assertEqual(colour_at(screen, 10, 3), 15)
        self.assertEqual(screen.display[10].rstrip(),
                         " Please run this program with a command line of MORVANE /C")
        self.assertEqual(screen.display[11].rstrip(), "To create/edit your configurations file!")
        for row in list(range(1, 10)) + list(range(13, 26)):
            self.assertEqual(screen.display[row - 1].strip(), "", f"row {row}")
        self.assertEqual((screen.cursor.x + 1, screen.cursor.y + 1), (2, 25))
        # The colour is reset when the program ends.
        self.assertTrue(re.search(rb"\x1b\[0m$", terminal.output))


if __name__ == "__main__":
    unittest.main()
