"""Set-up: the dialogue, scripted and typed in a terminal, and the file it
writes."""

import os
import time
import unittest

from harness import TempDirTest, text_at

DATE_LINE = b"Today is Monday, 3/6/1995\r\n"


def transcript(first, second, third):
    """The console of a scripted set-up: prompts, the answers shown back."""
    return (DATE_LINE +
            b"Please enter the path and screen name to create\r\n"
            b"Example.. C:\\SF\\display\\bullet2\r\n" + first + b"\r\n\r\n"
            b"Please enter your BBS name\r\nExample.. Tarnwick BBS\r\n" + second + b"\r\n\r\n"
            b"Please enter your Spitfire work directory\r\nExample.. C:\\SF\\WORK\r\n" +
            third + b"\r\n\r\nThank you for using Brenix's Birthday Bulletin!\r\n")


class ScriptedSetup(TempDirTest):

    def test_writes_the_three_answers(self):
        result = self.run_morvane("/C", stdin=b"C:\\SF\\display\\bullet2\r\nTarnwick BBS\r\nC:\\SF\\WORK\r\n")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.listing(), ["MORVANE.CFG"])
        self.assertEqual(self.read("MORVANE.CFG"),
                         b"C:\\SF\\display\\bullet2\r\nTarnwick BBS\r\nC:\\SF\\WORK\r\n")
        self.assertEqual(result.stderr, transcript(b"C:\\SF\\display\\bullet2",
                                                   b"Tarnwick BBS", b"C:\\SF\\WORK"))

    def test_editing_keys_and_line_ends(self):
        cases = [
            (b"a\r\nb\r\nc\r\n", b"a\r\nb\r\nc\r\n"),
            (b"a\nb\rc\n", b"a\r\nb\r\nc\r\n"),              # LF, CR and CR LF are one Enter each
            (b"\r\n\r\n\r\n", b"\r\n\r\n\r\n"),              # three empty answers
            (b"abc\x08d\nx\x7f\x7fy\nz\n", b"abd\r\ny\r\nz\r\n"),  # Backspace, both codes
            (b"wrong\x1bright\nb\x1b\nq\x1b[Aw\n", b"right\r\n\r\nqw\r\n"),  # Esc; arrow ignored
            (b"Jos\xc3\xa9 \xe2\x82\xac\nb\nc\n", b"Jos\x82 \r\nb\r\nc\r\n"),  # UTF-8 to CP437
            # Answers saved on a DOS board: what is not UTF-8 is CP437 as it stands.
            (b"Caf\x82\r\n\x8e\x99\x9a\r\nx\r\n", b"Caf\x82\r\n\x8e\x99\x9a\r\nx\r\n"),
            (b"x" * 130 + b"\ny\nz\n", b"x" * 126 + b"\r\ny\r\nz\r\n"),  # at most 126
        ]
        for typed, stored in cases:
            with self.subTest(typed=typed):
                result = self.run_morvane("/c", stdin=typed)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(self.read("MORVANE.CFG"), stored)

    def test_replaces_a_file_of_any_case_completely(self):
        self.write("Morvane.cfg", b"old base\r\nold board\r\nold work\r\nextra\r\n")
        result = self.run_morvane("/c", "ignored", stdin=b"1\n2\n3\n")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.listing(), ["Morvane.cfg"])
        self.assertEqual(self.read("Morvane.cfg"), b"1\r\n2\r\n3\r\n")

    def test_input_ending_early_keeps_the_old_file(self):
        old = b"old base\r\nold board\r\nold work\r\n"
        self.write("MORVANE.CFG", old)
        for typed in (b"", b"a\nb\n", b"a\nb\nc"):
            with self.subTest(typed=typed):
                result = self.run_morvane("/C", stdin=typed)
                self.assertEqual(result.returncode, 255)
                self.assertTrue(result.stderr.endswith(b"^C\r\n"))
                self.assertEqual(self.read("MORVANE.CFG"), old)
                self.assertEqual(self.listing(), ["MORVANE.CFG"])

    def test_read_only_file_is_error_5_and_kept(self):
        old = b"old base\r\nold board\r\nold work\r\n"
        self.write("MORVANE.CFG", old)
        os.chmod(self.path("MORVANE.CFG"), 0o444)
        result = self.run_morvane("/C", stdin=b"a\nb\nc\n")
        self.assertEqual(result.returncode, 5)
        self.assertRegex(result.stdout, rb"Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n$")
        self.assertEqual(self.read("MORVANE.CFG"), old)
        self.assertEqual(self.listing(), ["MORVANE.CFG"])


class TypedSetup(TempDirTest):

    def test_typing_the_answers(self):
        terminal = self.terminal(["/C"])
        terminal.expect(b"Example.. C:\\SF\\display\\bullet2")
        terminal.send(b"C:\\SF\\dsp")
        terminal.send(b"\x7f\x7f\x7fdisplay\\bullet2\r")
        terminal.expect(b"Example.. Tarnwick BBS")
        terminal.send(b"Wrong name")
        terminal.send(b"\x1b")                       # a bare Esc clears the line
        terminal.send(b"Caf\xc3\xa9 \xe2\x95\x90 BBS\x1b[D\r")  # the arrow is ignored
        terminal.expect(b"Example.. C:\\SF\\WORK")
        terminal.send(b"C:\\SF\\WORK\r")
        self.assertEqual(terminal.finish(), 0)
        self.assertEqual(self.read("MORVANE.CFG"),
                         b"C:\\SF\\display\\bullet2\r\nCaf\x82 \xcd BBS\r\nC:\\SF\\WORK\r\n")
        screen = terminal.screen()
        expected_rows = [
            "Please enter the path and screen name to create",
            "Example.. C:\\SF\\display\\bullet2",
            "C:\\SF\\display\\bullet2",
            "",
            "Please enter your BBS name",
            "Example.. Tarnwick BBS",
            "Café ═ BBS",
            "",
            "Please enter your Spitfire work directory",
            "Example.. C:\\SF\\WORK",
            "C:\\SF\\WORK",
            "",
            "Thank you for using Brenix's Birthday Bulletin!",
        ]
        for row, text in enumerate(expected_rows, start=1):
            self.assertEqual(text_at(screen, row, 1, 80).rstrip(), text, f"row {row}")
        self.assertEqual(terminal.terminal_settings_after, terminal.slave_settings)

    def test_erasing_across_a_wrapped_row(self):
        # 85 letters wrap onto a second row of the 80-column terminal; after
        # each edit the screen must show exactly the answer.
        terminal = self.terminal(["/C"])
        terminal.expect(b"Example.. C:\\SF\\display\\bullet2")
        answer = bytes(b"abcdefghij"[i % 10] for i in range(85))
        edits = [  # keys, the answer after them
            (answer, answer),
            (b"\x7f" * 10, answer[:75]),                 # back across the wrap
            (b"KLMNOPQ", answer[:75] + b"KLMNOPQ"),       # onto the second row again
            (b"\x7f" * 2, answer[:75] + b"KLMNO"),        # the first row full
            (b"\x7f", answer[:75] + b"KLMN"),
            (b"Z", answer[:75] + b"KLMNZ"),               # filled to its last column
            (b"\x7f", answer[:75] + b"KLMN"),
            (b"\x1b", b""),                               # Esc clears both rows
        ]
        for keys, answer_now in edits:
            terminal.send(keys)
            self.assertEqual(self.answer_rows(terminal, answer_now.decode()), answer_now.decode(),
                             keys)
        terminal.send(b"base\rboard\rwork\r")
        self.assertEqual(terminal.finish(), 0)
        self.assertEqual(self.read("MORVANE.CFG"), b"base\r\nboard\r\nwork\r\n")

    @staticmethod
    def answer_rows(terminal, expected, timeout=10):
        """Rows 3 and 4, where the first answer goes, once they show
        `expected` or once the program has had `timeout` seconds to draw it."""
        end = time.time() + timeout
        while True:
            screen = terminal.screen()
            shown = (text_at(screen, 3, 1, 80) + text_at(screen, 4, 1, 80)).rstrip()
            if shown == expected or time.time() > end:
                return shown
            terminal.pump(0.05)

    def test_ctrl_c_ends_with_255_and_leaves_the_terminal_sane(self):
        old = b"old base\r\nold board\r\nold work\r\n"
        self.write("MORVANE.CFG", old)
        terminal = self.terminal(["/c"])
        terminal.expect(b"Example.. C:\\SF\\display\\bullet2")
        terminal.send(b"half an answ")
        terminal.send(b"\x03")
        self.assertEqual(terminal.finish(), 255)
        self.assertEqual(terminal.screen().display[2].rstrip(), "half an answ^C")
        self.assertEqual(terminal.terminal_settings_after, terminal.slave_settings)
        self.assertEqual(self.read("MORVANE.CFG"), old)
        self.assertEqual(self.listing(), ["MORVANE.CFG"])


if __name__ == "__main__":
    unittest.main()
