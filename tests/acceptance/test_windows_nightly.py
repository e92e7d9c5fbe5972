"""The nightly event's batch file (examples/windows/NIGHTLY.BAT) under wine's
cmd, with a stand-in for MORVANE.EXE (STANDIN) that writes a chosen reason
on standard error and ends with a chosen status, the ones Windows gives a
program it stops included. Every case is a board folder of its own, and one
cmd runs them all in turn, so that wine starts once: each case's screen, the
batch file's own status and the board's log are then checked."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from windows_start import seconds, skip_unless_programs_start, windows_path

STANDIN = os.environ.get("STANDIN")
NIGHTLY = os.environ.get("NIGHTLY")
WINE_RUN = os.environ.get("WINE_RUN")

CONFIG = b"display\\bullet2\r\nTarnwick BBS\r\nWORK\r\n"
KEPT = "; yesterday's bulletins stay"
# A reason whose words cmd would take for commands if it ever read them as
# part of a command line.
HOSTILE = "morvane: cannot create a&echo INJECTED>PWNED.TXT&b\\x.clr: access denied"

# (case, the stand-in's status, what it says, what the case changes, the
#  batch file's status, the log's verdict, the program's reason in the log)
CASES = [
    ("good night", "0", ["Today is Friday, 12/18/2026"], {}, 0, "bulletins written", ""),
    ("not set up", "0", ["MORVANE.CFG was not found!"], {"config": None}, 0,
     "not set up: no MORVANE.CFG in {board} (run MORVANE /C there)", ""),
    ("user file missing", "2",
     ["Today is Friday, 12/18/2026", "morvane: cannot open WORK\\SFUSERS.DAT: file not found"],
     {}, 2, "failed" + KEPT, "morvane: cannot open WORK\\SFUSERS.DAT: file not found"),
    ("access denied", "5", ["morvane: cannot create display\\bullet2.clr: access denied"], {},
     5, "failed" + KEPT, "morvane: cannot create display\\bullet2.clr: access denied"),
    ("disk full", "101", ["morvane: cannot write display\\bullet2.clr: the disk is full"], {},
     101, "failed" + KEPT, "morvane: cannot write display\\bullet2.clr: the disk is full"),
    ("Ctrl-C", "255", ["^C"], {}, 255,
     "stopped by Ctrl-C, or set-up's input ended" + KEPT, "^C"),
    ("access violation", "0xC0000005", ["Today is Friday, 12/18/2026"], {}, -1073741819,
     "crashed with 0xC0000005 (an access violation: it touched memory that is not its own)"
     + KEPT, ""),
    ("missing import", "0xC0000139", [], {}, -1073741511,
     "crashed with 0xC0000139 (entry point not found: this Windows lacks a function it needs)"
     + KEPT, ""),
    ("illegal instruction", "0xC000001D", [], {}, -1073741795,
     "crashed with 0xC000001D (an illegal instruction: this processor lacks one it uses)"
     + KEPT, ""),
    ("another crash", "0xC0000409", [], {}, -1073740791,
     "crashed with 0xC0000409 (Windows stopped it)" + KEPT, ""),
    ("program missing", None, [], {}, 9009,
     "MORVANE.EXE was not found in {board} or on the PATH", ""),
    ("words that are not commands", "5", [HOSTILE], {}, 5, "failed" + KEPT, HOSTILE),
    ("bulletins in a folder named with cmd's characters", "0", [],
     {"config": b"dis&p (%x%) ^ay\\bullet2\r\nB\r\nWORK\r\n", "display": "dis&p (%x%) ^ay"}, 0,
     "bulletins written", ""),
    ("board given as the argument", "0", [], {"where": "argument"}, 0, "bulletins written", ""),
    ("board given in MORVANE_BOARD", "0", [], {"where": "variable"}, 0, "bulletins written", ""),
]


class NightlyBatch(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        skip_unless_programs_start()

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="morvane-nightly-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def make_case(self, number, status, said, changes):
        """The case's board folder, and where its batch file lies."""
        board = os.path.join(self.dir, "board%02d" % number)
        display = os.path.join(board, changes.get("display", "display"))
        os.makedirs(display)
        os.makedirs(os.path.join(board, "WORK"))
        config = changes.get("config", CONFIG)
        if config is not None:
            with open(os.path.join(board, "MORVANE.CFG"), "wb") as f:
                f.write(config)
        if status is not None:
            shutil.copy(STANDIN, os.path.join(board, "MORVANE.EXE"))
            with open(os.path.join(board, "STANDIN.TXT"), "wb") as f:
                # Its standard error is in text mode: each LF becomes CR LF.
                f.write("".join(line + "\n" for line in [status, *said]).encode())
        # By default the batch file lies in the board's folder; else in a
        # folder of its own, told where the board is.
        where = changes.get("where")
        batch = os.path.join(self.dir, "batch%02d" % number) if where else board
        os.makedirs(batch, exist_ok=True)
        shutil.copy(NIGHTLY, batch)
        return board, display, batch, where

    def test_each_status_is_told_on_the_screen_in_the_log_and_by_the_status(self):
        lines = ["@ECHO OFF"]
        boards = []
        for number, (case, status, said, changes, *_) in enumerate(CASES):
            board, display, batch, where = self.make_case(number, status, said, changes)
            boards.append((board, display, batch))
            out = windows_path(os.path.join(self.dir, "out%02d" % number))
            # As the Task Scheduler starts it: wine's CALL loses a batch
            # file's EXIT /B status, a cmd of its own keeps it. The paths hold
            # no spaces, so they need no quotes.
            call = f'CMD /C {windows_path(batch)}\\NIGHTLY.BAT'
            if where == "argument":
                call += f' {windows_path(board)}'
            elif where == "variable":
                call = f'SET "MORVANE_BOARD={windows_path(board)}"\r\n{call}'
            lines += [f'CD /D "{windows_path(self.dir)}"', f'{call} > "{out}.scr" 2>&1',
                      f'ECHO %ERRORLEVEL% > "{out}.sts"', "SET MORVANE_BOARD="]
        # A board's folder that cannot be entered: the log is beside the batch file.
        gone, lone = os.path.join(self.dir, "gone"), os.path.join(self.dir, "lone")
        os.mkdir(lone)
        shutil.copy(NIGHTLY, lone)
        lines += [f'CMD /C {windows_path(lone)}\\NIGHTLY.BAT {windows_path(gone)}'
                  f' > "{windows_path(gone)}.scr" 2>&1',
                  f'ECHO %ERRORLEVEL% > "{windows_path(gone)}.sts"']
        with open(os.path.join(self.dir, "RUNALL.BAT"), "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode())
        subprocess.run([WINE_RUN, "cmd", "/c", windows_path(os.path.join(self.dir, "RUNALL.BAT"))],
                       cwd=self.dir, capture_output=True, stdin=subprocess.DEVNULL,
                       timeout=seconds(240))

        log_line = re.compile(r"^\S.* status (-?\d+): (.*)$")
        for number, (case, status, said, changes, ended, verdict, reason) in enumerate(CASES):
            with self.subTest(case):
                board, display, batch = boards[number]
                verdict = verdict.format(board=windows_path(board))
                out = os.path.join(self.dir, "out%02d" % number)
                self.assertEqual(self.read(out + ".sts").strip(), str(ended))
                # One line, in the bulletins' folder when MORVANE.CFG names
                # one, else in the board's.
                log = os.path.join(display if changes.get("config", CONFIG) else board,
                                   "MORVANE.LOG")
                entries = self.read(log).split("\r\n")
                self.assertEqual(entries[-1], "", "the log's line does not end in CR LF")
                self.assertEqual(len(entries), 2, entries)
                match = log_line.match(entries[0])
                self.assertIsNotNone(match, entries[0])
                self.assertEqual(match.groups(), (str(ended), verdict + (": " + reason
                                                                          if reason else "")))
                # The screen: what the program said, then the verdict of a failure.
                screen = self.read(out + ".scr")
                for line in said:
                    self.assertIn(line + "\r\n", screen)
                failure = f"morvane ended with status {ended}: {verdict}\r\n"
                self.assertEqual(failure in screen, ended != 0, screen)
                self.assertEqual(sorted(os.listdir(board)),
                                 sorted(name for name in ["MORVANE.CFG", "MORVANE.EXE",
                                                          "STANDIN.TXT", "NIGHTLY.BAT", "WORK",
                                                          "MORVANE.LOG", os.path.basename(display)]
                                        if os.path.exists(os.path.join(board, name))))
        with self.subTest("folder that cannot be entered"):
            self.assertEqual(self.read(gone + ".sts").strip(), "3")
            said = f"cannot change to the board's folder {windows_path(gone)}"
            self.assertIn("morvane: " + said + "\r\n", self.read(gone + ".scr"))
            entries = self.read(os.path.join(lone, "MORVANE.LOG")).split("\r\n")
            self.assertEqual(len(entries), 2, entries)
            self.assertRegex(entries[0], r"^\S.* status 3: " + re.escape(said) + "$")
        self.assertFalse(os.path.exists(os.path.join(self.dir, "PWNED.TXT")))

    @staticmethod
    def read(path):
        with open(path, "rb") as f:
            return f.read().decode("ascii")


if __name__ == "__main__":
    unittest.main()
