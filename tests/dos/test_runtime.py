"""DOSCHECK.EXE in DOSBox: the start-up, the run-time, and the DOS and BIOS
calls that the DOS host is built on, each seen from outside the program.

One table of runs: a mounted folder with standard output redirected, a FAT
floppy that keeps read-only attributes, and standard output on the screen.
Each run checks the exact bytes written, the exit status, the files left,
the date faked with libfaketime and the screen cell by cell.
"""

import os
import unittest

import dosbox

DOSCHECK = os.environ["DOSCHECK"]

# What DOSCHECK draws, whatever else happens: (column, row, character, attribute).
DRAWN_CELLS = [
    (5, 20, "B", 0x1E), (6, 20, "B", 0x1E), (7, 20, "B", 0x1E),  # BIOS, three at once
    (8, 20, " ", 0x07),
    (70, 21, "V", 0x4F),  # video memory
    (79, 24, "█", 0x0A),  # video memory, the last cell; CP437 0xDB
    (0, 22, " ", 0x70), (9, 22, " ", 0x70),  # a window cleared by the BIOS
    (10, 22, " ", 0x07),
]

CASES = [
    dict(name="folder", floppy=False, stdout=True, arguments="42 x y", status=42,
         stdin=b"hello there\r\nsecond\r\n", line="hello there",
         date="1995-03-06 12:00:00", date_line="1995-03-06 1"),
    # A file that is read-only on the disk.
    dict(name="floppy", floppy=True, stdout=True, arguments="255", status=255,
         stdin=b"", line="", read_only=("GIVEN.TXT",),
         date="2000-02-29 23:00:00", date_line="2000-02-29 2"),
    # The report goes to the screen through DOS; a line ended by LF alone.
    dict(name="screen", floppy=False, stdout=False, arguments="0", status=0,
         stdin=b"unix line\nnext\n", line="unix line",
         date="2024-12-31 08:00:00", date_line="2024-12-31 2"),
]


def expected_report(case):
    """The lines DOSCHECK writes after the constructor's, without line ends."""
    drive = "A" if case["floppy"] else "C"
    # A folder shows every file as 0x20. DOSBox accepts AX=4301h and changes
    # nothing, so KEPT.TXT keeps what it was created with: 0x00 on FAT.
    kept, given = ("00", "21") if case["floppy"] else ("20", "20")
    return [
        f"program: {drive}:\\DOSCHECK.EXE",
        f"args: {case['arguments']}",
        "stdin: file",
        "stdout: file" if case["stdout"] else "stdout: device",
        f"line: {case['line']}",
        "files: create 0 write 0/9 commit 0 seek 0/7 close 0 rename 0 delete 0 reopen 2",
        f"attributes: set 0 kept 0/{kept} given 0/{given}",
        "find: GIVEN.TXT 3 KEPT.TXT 9 end",
        f"date: {case['date_line']}",
        "cell: 564F",  # the video memory cell, read through the BIOS
        "break: 010",  # nothing before INT 23h, one break after, then none
        "wait: ok",
        # 0xFEDCBA9876543210 divided by 1000003, -7e12 / 3 negated, and
        # 0xFEDCBA9876543210 divided by 0x123456789
        "divide: 18364703450382 713574 2333333333333 3758096384 2522100240",
        # equal, first byte lower, last byte higher, 0x80 above 0x7F both
        # ways, nothing compared
        "compare: 0 - + + - 0",
        # strlen, memchr and memset as string instructions
        "scan: 0 7 1 none none 7 kept",
    ]


def find_entries(line):
    """A find line's entries, in order of name: a folder lists them in the
    host's own order."""
    words = line.split()
    return sorted(zip(words[1:-1:2], words[2:-1:2]))


class RuntimeTest(unittest.TestCase):
    def test_runs(self):
        for case in CASES:
            with self.subTest(case["name"]):
                self.check(case)

    def check(self, case):
        result = dosbox.run(DOSCHECK, case["arguments"], stdin=case["stdin"],
                            stdout=case["stdout"], files={"GIVEN.TXT": b"abc"},
                            read_only=case.get("read_only", ()), floppy=case["floppy"],
                            date=case["date"])
        self.assertEqual(result.status, case["status"], result.log)
        self.assertEqual(result.files, {"GIVEN.TXT": b"abc", "KEPT.TXT": b"payload\r\n"})
        if case["floppy"]:
            self.assertEqual(result.read_only, {"GIVEN.TXT"})

        report = expected_report(case)
        screen = result.screen
        if case["stdout"]:
            written = result.stdout.decode("ascii").split("\r\n")
            self.assertEqual(written[-1], "", "the output ends with a line end")
            self.assertEqual(written[0], "constructed")
            lines = written[1:-1]
            self.assertEqual(screen.cursor, (0, 1))
        else:
            self.assertEqual(result.stdout, b"")
            # The constructor's line went before the screen was cleared.
            lines = [row.rstrip() for row in screen.rows[1:1 + len(report)]]
            self.assertEqual(screen.cursor, (0, 1 + len(report)))
            self.assertEqual(screen.rows[1 + len(report)].strip(), "")
        find = [i for i, line in enumerate(report) if line.startswith("find:")][0]
        self.assertEqual(find_entries(lines[find]), find_entries(report[find]))
        self.assertEqual(lines[:find] + lines[find + 1:], report[:find] + report[find + 1:])

        for column, row, character, attribute in DRAWN_CELLS:
            self.assertEqual(screen.cell(column, row), (character, attribute),
                             f"cell {column},{row}")
        self.assertEqual(screen.rows[0].strip(), "", "row 0 is left blank")


if __name__ == "__main__":
    unittest.main()
