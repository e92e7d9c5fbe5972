"""MORVANE.EXE in DOSBox: the same bulletins and banner, byte for byte, as the
other hosts (the golden bytes of tests/acceptance/expected.py), the same exit
statuses, yesterday's bulletins kept whenever a run fails, set-up from
redirected answers and from the keyboard, the break key, a run started in
another video mode, and the screen checked cell by cell. The DOS date is
Monday 1995-03-06, so the users born in March are listed. Keys are typed by
STAGE.EXE through the BIOS keyboard buffer (dosbox.py).
"""

import os
import pathlib
import re
import struct
import sys
import tempfile
import unittest

import dosbox

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "acceptance"))
from board_cases import BIG_USER_FILE, LATE_DATES, SHARED_RUNS, YESTERDAY, month_entries  # noqa: E402
from board_cases import user_file as board_user_file  # noqa: E402
from expected import BANNER, CRLF, bulletins  # noqa: E402
from tempdir import (NOT_IN_ZIPS, check_licence_texts, check_readme_text,  # noqa: E402
                     release_zip)
from dosbox import CTRL_BREAK, CTRL_C, typed  # noqa: E402

MORVANE = os.environ["MORVANE"]
MEMHOG = os.environ["MEMHOG"]
BOARD = pathlib.Path(__file__).resolve().parent.parent.parent / "examples" / "board"
DATE = "1995-03-06 12:00:00"
DATE_LINE = "Today is Monday, 3/6/1995"
BANNER_BYTES = b"".join(piece + CRLF for piece in BANNER)
# DOS functions (INT 21h AH) at which a key can be typed during a run.
CREATE = 0x3C
RENAME = 0x56


def example_board():
    """The example board's files, by DOS path."""
    return {path.relative_to(BOARD).as_posix(): path.read_bytes()
            for path in BOARD.rglob("*") if path.is_file()}


def user_file(count, listed_every=7):
    """`count` records; every `listed_every`-th user is born in March."""
    return board_user_file(count, 3, listed_every)


def march_entries(users):
    return month_entries(users, 3)


def after_success(files):
    """`files` by upper-case path once a nightly run has written new bulletins."""
    clr, bbs = bulletins(march_entries(files["WORK/SFUSERS.DAT"]))
    expected = {path: data for path, data in files.items() if not path.startswith("DISPLAY/")}
    expected.update({"DISPLAY/.KEEP": b"", "DISPLAY/BULLET2.CLR": clr,
                     "DISPLAY/BULLET2.BBS": bbs})
    return expected


def yesterdays_board():
    """The example board with yesterday's bulletins, by upper-case path."""
    return changed(dict(example_board(), **YESTERDAY), {})


def assert_screen(test, screen, rows, mode=3):
    """Checks the whole screen cell by cell: `rows` from the top, blank
    below, every cell in the screen's colour (light grey on black), and the
    cursor at the start of the row after them."""
    for row in range(dosbox.SCREEN_ROWS):
        text = rows[row] if row < len(rows) else ""
        test.assertEqual(screen.rows[row], text.ljust(dosbox.SCREEN_COLUMNS), f"row {row}")
        test.assertEqual(screen.attributes[row], bytes([0x07]) * dosbox.SCREEN_COLUMNS,
                         f"row {row}")
    test.assertEqual(screen.cursor, (0, len(rows)))
    test.assertEqual(screen.mode, mode)


def changed(files, changes):
    """`files` by upper-case path, with `changes` made: None removes a file."""
    result = {path.upper(): data for path, data in files.items()}
    for path, data in changes.items():
        if data is None:
            result.pop(path.upper(), None)
        else:
            result[path.upper()] = data
    return result


def disk_filler(files, leave):
    """The size of a file that leaves about `leave` bytes free on the floppy
    once `files`, MORVANE.EXE and the harness's own files are on it."""
    cluster = 512
    used = sum(-(-len(data) // cluster) * cluster for data in files.values())
    harness = os.path.getsize(MORVANE) + os.path.getsize(os.environ["SCRDUMP"]) + 8 * 1024
    directories = 2 * cluster  # WORK and DISPLAY
    return 2847 * cluster - used - harness - directories - leave


def cut_user_file(image):
    """Ends WORK/SFUSERS.DAT's cluster chain after its first cluster, in both
    FATs of a 1.44 MB FAT12 floppy image, so that it reads short."""
    def entry(directory, name):
        for at in range(0, len(directory), 32):
            if directory[at:at + 11] == name:
                return int.from_bytes(directory[at + 26:at + 28], "little")
        raise AssertionError(f"no {name} on the image")

    def cluster_bytes(cluster):
        start = (33 + cluster - 2) * 512
        return image[start:start + 512]

    work = entry(image[19 * 512:33 * 512], b"WORK       ")
    first = entry(cluster_bytes(work), b"SFUSERS DAT")
    for fat in (1 * 512, 10 * 512):
        at = fat + first * 3 // 2
        pair = int.from_bytes(image[at:at + 2], "little")
        pair = (pair & 0x000F) | 0xFFF0 if first % 2 else (pair & 0xF000) | 0x0FFF
        image[at:at + 2] = pair.to_bytes(2, "little")


# The words on the screen for each run that every host shares.
SHARED_WORDS = {
    "missing user file": "cannot open WORK\\sfusers.dat: file not found",
    "missing work directory": "cannot open NOWHERE\\sfusers.dat: path not found",
    "missing bulletin directory": "cannot create NOWHERE\\bullet2.clr: path not found",
    "user file is a directory": "cannot open WORK\\sfusers.dat: it is a directory",
    "bulletin is a directory": "cannot create display\\bullet2.bbs: it is a directory",
    "read-only bulletin": "cannot create display\\bullet2.bbs: the file is read-only",
}


def shared_run(case):
    """A run of the shared table as this suite runs it: read-only files need
    a FAT image, where DOSBox keeps attributes."""
    files = {path: user_file(33000) if data == BIG_USER_FILE else data
             for path, data in case.get("files", {}).items()}
    return dict(case, files=files, words=SHARED_WORDS.get(case["name"]),
                floppy=bool(case.get("read_only")))


# Nightly runs: the shared table, then those that only DOS shows. Each says
# what is changed on the example board, beside yesterday's bulletins (a path
# mapped to None is removed), the status, and on a failure the words on the
# screen and what changed on the drive (nothing, unless `after` says so).
NIGHTLY = [shared_run(case) for case in SHARED_RUNS] + [
    # The directory says five records, the disk holds one cluster of them.
    dict(name="user file ends inside a record", status=100, floppy=True,
         files={"WORK/SFUSERS.DAT": user_file(5)}, damage=cut_user_file,
         words="cannot read WORK\\sfusers.dat: the file ends inside a record",
         after={"WORK/SFUSERS.DAT": user_file(5)[:512]}),  # as mtools reads it back
    dict(name="bulletin is a device", status=5, files={"MORVANE.CFG": b"NUL\r\nX\r\nWORK\r\n"},
         words="cannot create NUL.clr: it is a device"),
    dict(name="disk full", status=101, floppy=True, filler=48 * 1024,
         files={"WORK/SFUSERS.DAT": user_file(1500, listed_every=1)},
         words="cannot write display\\bullet2."),
    # A run that stopped between the steps of a replace: the lone backup is
    # put back, the unfinished files go, then the new bulletins replace both.
    dict(name="stopped replace", status=0,
         files={"DISPLAY/BULLET2.CLR": None, "DISPLAY/BULLET2.~LR": b"old colour",
                "DISPLAY/BULLET2.$BS": b"half", "DISPLAY/BULLET2.~BS": b"stale"}),
    dict(name="stopped replace, then a failure", status=2,
         files={"DISPLAY/BULLET2.CLR": None, "DISPLAY/BULLET2.~LR": YESTERDAY["DISPLAY/BULLET2.CLR"],
                "DISPLAY/BULLET2.$BS": b"half", "WORK/SFUSERS.DAT": None,
                "WORK/USERS.OLD": b"kept"},
         words="cannot open WORK\\sfusers.dat: file not found",
         after={"DISPLAY/BULLET2.CLR": YESTERDAY["DISPLAY/BULLET2.CLR"],
                "DISPLAY/BULLET2.~LR": None, "DISPLAY/BULLET2.$BS": None}),
]


# The break key during a nightly run: waiting in the keyboard buffer as the run
# starts, or typed at a DOS call made while it runs. Until the new bulletins
# start to take the old ones' place it stops the run with ^C and status 255,
# yesterday's bulletins kept and nothing unfinished left; after that the run
# finishes, so the board never has half of a new pair.
NIGHTLY_BREAKS = [
    dict(name="Ctrl-Break waiting as the run starts", keys=[CTRL_BREAK], status=255,
         rows=["^C"]),
    dict(name="Ctrl-C as the first bulletin is created", at_call=(CREATE, CTRL_C),
         status=255, rows=[DATE_LINE, "^C"]),
    dict(name="Ctrl-C as yesterday's bulletin is renamed", at_call=(RENAME, CTRL_C), status=0,
         rows=[DATE_LINE]),
]

# The video mode a nightly run starts in, and the mode it leaves: graphics
# and 40 columns become 80x25 colour text; monochrome text is kept, as a
# monochrome card has no other.
VIDEO_MODES = [(0x13, 3), (0x12, 3), (0x01, 3), (0x07, 7)]


class Nightly(unittest.TestCase):
    def test_break_key(self):
        files = yesterdays_board()
        for case in NIGHTLY_BREAKS:
            with self.subTest(case["name"]):
                result = dosbox.run(MORVANE, files=files, date=DATE, keys=case.get("keys", ()),
                                    key_at_call=case.get("at_call"))
                self.assertEqual(result.status, case["status"], result.log)
                self.assertEqual(result.stdout, BANNER_BYTES)
                assert_screen(self, result.screen, case["rows"])
                self.assertEqual(result.files, after_success(files) if case["status"] == 0
                                 else files)

    def test_started_in_another_video_mode(self):
        files = yesterdays_board()
        for started, ended in VIDEO_MODES:
            with self.subTest(f"mode {started:02X}h"):
                result = dosbox.run(MORVANE, files=files, date=DATE, video_mode=started)
                self.assertEqual(result.status, 0, result.log)
                assert_screen(self, result.screen, [DATE_LINE], mode=ended)
                self.assertEqual(result.files, after_success(files))

    def test_a_line_at_the_foot_of_the_screen_scrolls_it(self):
        # The screen full but for its last row, the banner sent elsewhere: the
        # date line goes on the last row, and its line end scrolls the screen.
        files = dict(yesterdays_board(), **{"MORVANE.EXE": pathlib.Path(MORVANE).read_bytes()})
        before = [f"line {n}" for n in range(dosbox.SCREEN_ROWS - 1)]
        with tempfile.TemporaryDirectory(prefix="morvane-scroll-") as folder:
            batch = pathlib.Path(folder) / "FOOT.BAT"
            batch.write_bytes(b"@echo off\r\n" + b"".join(b"echo " + line.encode() + CRLF
                                                          for line in before)
                              + b"MORVANE > NUL\r\n")
            result = dosbox.run(str(batch), stdout=False, files=files, date=DATE)
        self.assertEqual(result.status, 0, result.log)
        assert_screen(self, result.screen, before[1:] + [DATE_LINE])
        kept = {path: data for path, data in result.files.items()
                if path not in ("MORVANE.EXE", "FOOT.BAT")}
        self.assertEqual(kept, after_success(yesterdays_board()))

    def test_runs(self):
        for case in NIGHTLY:
            with self.subTest(case["name"]):
                self.check(case)

    def check(self, case):
        files = changed(yesterdays_board(), case.get("files", {}))
        if "filler" in case:
            files["FILLER.BIN"] = bytes(disk_filler(files, case["filler"]))
        result = dosbox.run(MORVANE, files=files, floppy=case.get("floppy", False),
                            read_only=case.get("read_only", ()), date=DATE,
                            damage=case.get("damage"))
        self.assertEqual(result.status, case["status"], result.log)
        self.assertTrue(result.stdout.startswith(BANNER_BYTES), "the banner, byte for byte")
        screen = result.screen
        self.assertEqual(screen.rows[0], DATE_LINE.ljust(80))
        self.assertEqual(screen.attributes[0], bytes([0x07]) * 80)
        self.assertEqual(result.read_only, set(case.get("read_only", ())))

        if case["status"] == 0:
            self.assertEqual(result.stdout, BANNER_BYTES)
            self.assertEqual(result.files, after_success(files))
            self.assertEqual(screen.cursor, (0, 1))
            return

        self.assertRegex(result.stdout[len(BANNER_BYTES):],
                         rb"^Runtime error %03d at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n$" % case["status"])
        # The reason in plain words, on the screen under the date line.
        self.assertTrue(screen.rows[1].startswith("morvane: " + case["words"]), screen.rows[1])
        self.assertEqual(screen.cursor, (0, 2))
        # Yesterday's bulletins stay, and nothing unfinished is left.
        self.assertEqual(result.files, changed(files, case.get("after", {})))


class Months(unittest.TestCase):
    def test_every_month_lists_its_users(self):
        # October to December are the months whose number is two digits:
        # "10", "11" and "12" must select their users as "03" does.
        files = example_board()
        for date, line in (("2026-10-01", "Today is Thursday, 10/1/2026"),
                           ("2026-11-30", "Today is Monday, 11/30/2026"),
                           ("2026-12-18", "Today is Friday, 12/18/2026")):
            with self.subTest(date=date):
                result = dosbox.run(MORVANE, files=files, date=date + " 12:00:00")
                self.assertEqual(result.status, 0, result.log)
                self.assertEqual(result.screen.rows[0], line.ljust(80))
                entries = month_entries(files["WORK/SFUSERS.DAT"], int(date[5:7]))
                self.assertTrue(entries, "the example board has users born in that month")
                clr, bbs = bulletins(entries)
                self.assertEqual(result.files["DISPLAY/BULLET2.CLR"], clr)
                self.assertEqual(result.files["DISPLAY/BULLET2.BBS"], bbs)


class LateDates(unittest.TestCase):
    def test_dates_past_2038(self):
        # DOSBox takes the host's date at its start, up to the last a DOS
        # directory entry holds. It stamps no date on a file that DOS
        # creates on a FAT image, so the files' own dates are not checked.
        files = example_board()
        for date, line in LATE_DATES:
            with self.subTest(date=date):
                result = dosbox.run(MORVANE, files=files, date=date + " 12:00:00")
                self.assertEqual(result.status, 0, result.log)
                assert_screen(self, result.screen, [line.decode()])
                clr, bbs = bulletins(month_entries(files["WORK/SFUSERS.DAT"], int(date[5:7])))
                self.assertEqual(result.files, dict(
                    {path.upper(): data for path, data in files.items()},
                    **{"DISPLAY/BULLET2.CLR": clr, "DISPLAY/BULLET2.BBS": bbs}))


class Attributes(unittest.TestCase):
    def test_a_replaced_bulletin_keeps_hidden_system_and_archive(self):
        # Yesterday's attributes of BULLET2.CLR and BULLET2.BBS: the new
        # bulletins have exactly those.
        for colour, plain in (("HS", "A"), ("", "AHS")):
            with self.subTest(colour=colour, plain=plain):
                files = yesterdays_board()
                result = dosbox.run(MORVANE, files=files, floppy=True, date=DATE,
                                    attributes={"DISPLAY/BULLET2.CLR": colour,
                                                "DISPLAY/BULLET2.BBS": plain})
                self.assertEqual(result.status, 0, result.log)
                self.assertEqual(result.files, after_success(files))
                self.assertEqual(result.attributes["DISPLAY/BULLET2.CLR"], colour)
                self.assertEqual(result.attributes["DISPLAY/BULLET2.BBS"], plain)


def paragraphs_to_load(program):
    """The 16-byte paragraphs DOS gives an .EXE when it starts it: the image
    after its header and the memory its header asks for beyond it, the PSP,
    and the arena headers and copied environment that come with them (at
    most 16 paragraphs more in DOSBox)."""
    last, pages, _, header, extra = struct.unpack_from("<5H", program, 2)
    image = pages * 512 - (512 - last if last else 0) - header * 16
    return (image + 15) // 16 + extra + 16 + 16


# Paragraphs that DOS has left to give once MORVANE.EXE is loaded, and what
# comes of them: the read block takes 2,048 to 4,095 (a smaller one or none
# below that, the records then read into the data segment and tested there),
# then the write block 512 to 4,095 (or none, each write then going straight
# to DOS). Each case is some 256 paragraphs from the nearest edge.
LESS_MEMORY = [
    ("64 KB to read, 24 KB to write", 0x1000 + 0x600),
    ("48 KB to read, nothing to write", 0xC00),
    ("nothing to read, 24 KB to write", 0x600),
    ("nothing to either", 0x80),
]


class LessMemory(unittest.TestCase):
    def test_same_bulletins_with_smaller_blocks_or_none(self):
        # A user file of several blocks, and bulletins bigger than a smaller
        # write block's share, so that each is read and written in parts.
        program = pathlib.Path(MORVANE).read_bytes()
        need = paragraphs_to_load(program)
        files = changed(yesterdays_board(), {"WORK/SFUSERS.DAT": user_file(1000, listed_every=3)})
        files.update({"MORVANE.EXE": program, "MEMHOG.EXE": pathlib.Path(MEMHOG).read_bytes()})
        for name, left in LESS_MEMORY:
            with self.subTest(name):
                with tempfile.TemporaryDirectory(prefix="morvane-memory-") as folder:
                    batch = pathlib.Path(folder) / "LESS.BAT"
                    batch.write_bytes(b"@echo off\r\nMEMHOG %d\r\nMORVANE > OUT.TXT\r\n"
                                      % (need + left))
                    result = dosbox.run(str(batch), files=files, date=DATE)
                self.assertEqual(result.status, 0, result.log)
                self.assertEqual(result.files.pop("MEMHOG.TXT"), b"left %d\r\n" % (need + left))
                self.assertEqual(result.files.pop("OUT.TXT"), BANNER_BYTES)
                kept = {path: data for path, data in result.files.items() if path != "LESS.BAT"}
                self.assertEqual(kept, after_success(files))


def setup_screen_rows(answers):
    """The set-up dialogue as the screen shows it, the answers echoed."""
    rows = ["Please enter the path and screen name to create",
            "Example.. C:\\SF\\display\\bullet2", answers[0], "",
            "Please enter your BBS name", "Example.. Tarnwick BBS", answers[1], "",
            "Please enter your Spitfire work directory", "Example.. C:\\SF\\WORK", answers[2], "",
            "Thank you for using Brenix's Birthday Bulletin!"]
    return rows


class Setup(unittest.TestCase):
    def test_answers_from_a_file(self):
        # The board's name has letters of code page 437 (é, Ä, Ö, Ü), which a
        # DOS file holds byte for byte.
        answers = ["C:\\SF\\display\\bullet2", "Caf\u00e9 \u00c4\u00d6\u00dc BBS", "C:\\SF\\WORK"]
        # CR LF and LF line ends; Backspace and Esc edit the line as typed.
        stdin = (b"C:\\SF\\display\\bullet3\x08" + b"2\r\nWrong\x1bCaf\x82 \x8e\x99\x9a BBS\n"
                 b"C:\\SF\\WORK\r\n")
        result = dosbox.run(MORVANE, "/C", stdin=stdin, date=DATE,
                            files={"MORVANE.CFG": b"old\r\n"})
        self.assertEqual(result.status, 0, result.log)
        self.assertEqual(result.files,
                         {"MORVANE.CFG": "".join(a + "\r\n" for a in answers).encode("cp437")})
        # The screen was cleared for the questions, which show in the screen's colour.
        rows = setup_screen_rows(answers)
        self.assertEqual([row.rstrip() for row in result.screen.rows[:len(rows)]], rows)
        self.assertEqual(result.screen.cursor, (0, len(rows)))
        self.assertEqual(set(result.screen.attributes[0] + result.screen.attributes[12]), {0x07})

    def test_input_that_ends_early_keeps_the_old_file(self):
        result = dosbox.run(MORVANE, "/c", stdin=b"C:\\SF\\display\\bullet2\r\nTarnwick", date=DATE,
                            files={"MORVANE.CFG": b"old\r\n"})
        self.assertEqual(result.status, 255, result.log)
        self.assertEqual(result.files, {"MORVANE.CFG": b"old\r\n"})
        self.assertEqual(result.screen.rows[6].rstrip(), "Tarnwick^C")


# Set-up with nothing redirected: the answers typed at the keyboard, with
# Backspace and Esc, give the same file and screen as the same bytes from a
# file; the break key, even once every answer is in, keeps the old file.
TYPED_ANSWERS = ["A\\B2", "X", "W"]
SETUP_KEYBOARD = [
    dict(name="answers typed", keys=typed("A\\B3\b2\rQ\x1bX\rW\r"), status=0,
         rows=setup_screen_rows(TYPED_ANSWERS)),
    dict(name="the same from a file", stdin=b"A\\B3\b2\rQ\x1bX\rW\r", status=0,
         rows=setup_screen_rows(TYPED_ANSWERS)),
    dict(name="Ctrl-C in the second answer", keys=typed("A\rB\x03"), status=255,
         rows=setup_screen_rows(["A", "B^C", ""])[:7]),
    dict(name="Ctrl-Break in the first answer", keys=typed("A") + [CTRL_BREAK], status=255,
         rows=setup_screen_rows(["A^C", "", ""])[:3]),
    dict(name="Ctrl-Break as the new file is created", keys=typed("A\rX\rW\r"),
         at_call=(CREATE, CTRL_BREAK), status=255,
         rows=setup_screen_rows(["A", "X", "W"])[:11] + ["^C"]),
]


class SetupAtTheKeyboard(unittest.TestCase):
    def test_runs(self):
        old = {"MORVANE.CFG": b"old\r\n"}
        new = {"MORVANE.CFG": "".join(a + "\r\n" for a in TYPED_ANSWERS).encode()}
        for case in SETUP_KEYBOARD:
            with self.subTest(case["name"]):
                result = dosbox.run(MORVANE, "/C", stdin=case.get("stdin"), stdout=False,
                                    keys=case.get("keys", ()), key_at_call=case.get("at_call"),
                                    date=DATE, files=old)
                self.assertEqual(result.status, case["status"], result.log)
                self.assertEqual(result.files, old if case["status"] else new)
                assert_screen(self, result.screen, case["rows"])


class Notice(unittest.TestCase):
    def test_missing_configuration(self):
        result = dosbox.run(MORVANE, stdout=False, date=DATE)
        self.assertEqual(result.status, 0, result.log)
        self.assertEqual(result.files, {})
        screen = result.screen
        notice = "MORVANE.CFG was not found!"
        please = "Please run this program with a command line of MORVANE /C "
        create = "To create/edit your configurations file!"
        lines = {9: " \u25a0" + notice, 10: " " + please, 11: create}
        for row in range(25):
            self.assertEqual(screen.rows[row], lines.get(row, "").ljust(80), f"row {row}")
        # The mark in light red, the text in white, the rest in the screen's colour.
        white = {(column, 9) for column in range(2, 2 + len(notice))}
        white |= {(column, 10) for column in range(1, 1 + len(please))}
        white |= {(column, 11) for column in range(len(create))}
        for row in range(25):
            for column in range(80):
                attribute = 0x0C if (column, row) == (1, 9) else \
                    0x0F if (column, row) in white else 0x07
                self.assertEqual(screen.cell(column, row)[1], attribute, f"cell {column},{row}")
        self.assertEqual(screen.cursor, (1, 24))


class Release(unittest.TestCase):
    def test_nightly_batch_file_tests_errorlevel(self):
        board = {"SF/" + path: data for path, data in example_board().items()}
        board["SF/MORVANE.EXE"] = pathlib.Path(MORVANE).read_bytes()
        for name, spoil, shown in [("good board", {}, ""),
                                   ("missing user file", {"SF/WORK/SFUSERS.DAT": None,
                                                          "SF/WORK/USERS.OLD": b"kept"},
                                    "morvane failed with a runtime error; yesterday's "
                                    "bulletins stay.")]:
            with self.subTest(name):
                result = dosbox.run(os.environ["NIGHTLY"], stdout=False, date=DATE,
                                    files=changed(board, spoil))
                self.assertEqual(result.status, 2 if spoil else 0, result.log)
                rows = [row.rstrip() for row in result.screen.rows]
                self.assertEqual(rows[0], "Today is Monday, 3/6/1995")
                self.assertEqual(rows[2 if spoil else 1], shown)
                self.assertEqual("SF/DISPLAY/BULLET2.CLR" in result.files, not spoil)

    def test_zip_holds_the_program_the_readme_the_batch_file_and_the_licence(self):
        package = release_zip(self)
        self.assertEqual(sorted(package.namelist()), ["LICENSE.TXT", "MORVANE.EXE", "NIGHTLY.BAT",
                                                      "NOTICES.TXT", "README.TXT"])
        self.assertEqual(package.read("MORVANE.EXE"), pathlib.Path(MORVANE).read_bytes())
        self.assertEqual(package.read("NIGHTLY.BAT"),
                         pathlib.Path(os.environ["NIGHTLY"]).read_bytes())
        readme = package.read("README.TXT")
        check_readme_text(self, readme, b"DOS", [b"WINDOWS", *NOT_IN_ZIPS])
        # After a power cut: the lines that run the nightly job at start.
        self.assertIn(b"AUTOEXEC.BAT", readme)
        self.assertIn(b"\r\n    CALL C:\\SF\\NIGHTLY.BAT\r\n", readme)
        check_licence_texts(self, package, [b"nothing in it is anyone else's"])

    def test_freedos_package_has_freedos_layout_and_description(self):
        package = release_zip(self, os.environ["FREEDOS_PACKAGE"])
        files = sorted(name for name in package.namelist() if not name.endswith("/"))
        self.assertEqual(files, ["APPINFO/MORVANE.LSM", "BIN/MORVANE.EXE", "DOC/MORVANE/LICENSE.TXT",
                                 "DOC/MORVANE/NIGHTLY.BAT", "DOC/MORVANE/NOTICES.TXT",
                                 "DOC/MORVANE/README.TXT"])
        for name in files:
            for part in name.split("/"):
                self.assertRegex(part, r"^[A-Z0-9_$~-]{1,8}(\.[A-Z0-9_$~-]{1,3})?$", name)
        plain = release_zip(self)
        self.assertEqual(package.read("BIN/MORVANE.EXE"), plain.read("MORVANE.EXE"))
        for text in ("LICENSE.TXT", "NIGHTLY.BAT", "NOTICES.TXT", "README.TXT"):
            self.assertEqual(package.read("DOC/MORVANE/" + text), plain.read(text), text)
        lsm = package.read("APPINFO/MORVANE.LSM")
        self.assertTrue(lsm.endswith(b"\r\n"))
        self.assertNotIn(b"\n", lsm.replace(b"\r\n", b""))
        lines = lsm.decode("ascii").split("\r\n")[:-1]
        self.assertEqual((lines[0], lines[-1]), ("Begin3", "End"))
        fields = dict(re.fullmatch(r"([A-Za-z-]+): +(\S.*)", line).groups() for line in lines[1:-1])
        self.assertEqual(list(fields), ["Title", "Version", "Entered-date", "Description",
                                        "Keywords", "Author", "Maintained-by", "Platforms",
                                        "Copying-policy"])
        self.assertEqual((fields["Title"], fields["Version"], fields["Platforms"],
                          fields["Copying-policy"]),
                         ("morvane", os.environ["VERSION"], "dos", "MIT"))
        self.assertRegex(fields["Entered-date"], r"^\d{4}-\d{2}-\d{2}$")


if __name__ == "__main__":
    unittest.main()
