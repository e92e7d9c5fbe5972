"""The Windows program in a real console window, as a sysop meets it: wine's
own console under Xvfb, keys typed with xdotool, and the screen read back
cell by cell (characters and colours) by run_in_console, a launcher that runs
the program in that console and dumps it once the program has ended, or on
request while it runs."""

import datetime
import os
import subprocess
import time
import unittest

from ansisys import DOS_COLOURS, render
from tempdir import TempDirTest
from expected import BANNER, CRLF
from windows_start import seconds, skip_unless_programs_start

EXE = os.environ["MORVANE_EXE"]
RUN_IN_CONSOLE = os.environ["RUN_IN_CONSOLE"]
WINE_RUN = os.environ["WINE_RUN"]
START_COLOURS = 0x0F  # what run_in_console gives the console, as wine's starts
ROWS, COLUMNS = 25, 80


def windows_path(path):
    """Wine's drive Z: is the Linux root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def expected_colours(cell):
    """The console attribute for a cell of pyte's screen: "default" is the
    console's own colours, which are bright, so every colour is."""
    fg = START_COLOURS & 7 if cell.fg == "default" else DOS_COLOURS.index(cell.fg)
    bg = START_COLOURS >> 4 & 7 if cell.bg == "default" else DOS_COLOURS.index(cell.bg)
    return bg << 4 | (START_COLOURS & 8) | fg


class Dump:
    """What run_in_console wrote: the status, cursor (1-based), the console's
    colours and modes after the run, and the 80x25 cells."""

    def __init__(self, text):
        lines = text.split("\n")
        self.status = lines[0].split(" ", 1)[1]
        self.cursor = tuple(int(n) for n in lines[1].split()[1:])
        self.colours_after = int(lines[2].split()[1], 16)
        before, after = lines[3].split(" ", 1)[1].split(" -> ")
        self.modes_before, self.modes_after = before, after
        self.rows = lines[4:4 + ROWS]
        self.colours = [[int(row[i:i + 2], 16) for i in range(0, 2 * COLUMNS, 2)]
                        for row in lines[4 + ROWS:4 + 2 * ROWS]]


class ConsoleWindow(TempDirTest):
    PREFIX = "morvane-console-"

    @classmethod
    def setUpClass(cls):
        skip_unless_programs_start()
        # Xvfb picks a free display and names it on the pipe once it is ready.
        read_end, write_end = os.pipe()
        cls.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp",
                                     "-screen", "0", "1024x768x24"], pass_fds=(write_end,),
                                    stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as ready:
            cls.display = ":" + ready.readline().strip()

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.terminate()
        cls.xvfb.wait()

    def setUp(self):
        super().setUp()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.title = "morvane-test-" + os.path.basename(self.dir)

    def start(self, *args, hold="-"):
        """Starts the program in a new console window."""
        self.window_process = subprocess.Popen(
            [WINE_RUN, "wineconsole", windows_path(RUN_IN_CONSOLE), windows_path(self.path("dump")),
             hold, self.title, windows_path(EXE), *args],
            cwd=self.dir, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        self.addCleanup(self.window_process.kill)

    def focus(self):
        """Gives the keyboard to the window once it shows the launcher's
        title; only while the program waits, as the window closes with it."""
        found = self.xdotool("search", "--sync", "--onlyvisible", "--name",
                             "^" + self.title + "$")
        self.xdotool("windowfocus", "--sync", found.split()[0])

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, check=True, capture_output=True,
                              text=True, timeout=seconds(120)).stdout

    def type(self, text):
        self.xdotool("type", "--delay", "5", text)

    def keys(self, *names):
        self.xdotool("key", "--delay", "5", *names)

    def wait_for(self, condition):
        """Waits until the condition on the files holds or the program ends."""
        deadline = time.monotonic() + seconds(120)
        while not condition() and self.window_process.poll() is None:
            self.assertLess(time.monotonic(), deadline, "the program never got there")
            time.sleep(0.02)

    def screen_now(self):
        """The screen while the program runs, from run_in_console."""
        answer = self.path("dump.now")
        with open(self.path("dump.request"), "wb"):
            pass
        self.wait_for(lambda: os.path.exists(answer))
        self.assertTrue(os.path.exists(answer), "the program ended before it showed that")
        with open(answer, encoding="utf-8") as f:
            dump = Dump(f.read())
        os.remove(answer)
        return dump

    def wait_for_screen(self, text):
        """Waits until a row of the screen holds the text."""
        self.wait_for(lambda: any(text in row for row in self.screen_now().rows))

    def finish(self):
        """Waits for the window to close; returns the dump."""
        self.window_process.wait(timeout=seconds(180))
        with open(self.path("dump"), encoding="utf-8") as f:
            return Dump(f.read())

    def assertConsoleRestored(self, dump):
        self.assertEqual(dump.colours_after, START_COLOURS)
        self.assertEqual(dump.modes_after, dump.modes_before)

    def assertScreen(self, dump, rows, colours):
        for row in range(ROWS):
            self.assertEqual(dump.rows[row].rstrip(), rows[row].rstrip(), f"row {row + 1}")
            self.assertEqual(dump.colours[row], colours[row], f"colours of row {row + 1}")


class NightlyRun(ConsoleWindow):

    def test_the_banner_is_drawn_as_a_dos_console_draws_it(self):
        self.write("MORVANE.CFG", b"out\r\nBoard\r\nWORK\r\n")
        self.write("WORK/SFUSERS.DAT", b"")
        today = datetime.date.today()
        self.start()
        dump = self.finish()
        self.assertEqual(datetime.date.today(), today, "the run crossed midnight")
        self.assertEqual(dump.status, "0")
        date_line = f"Today is {today:%A}, {today.month}/{today.day}/{today.year}"
        shown = (b"".join(piece + CRLF for piece in BANNER) + date_line.encode() + CRLF +
                 b"saying no bdays" + CRLF)
        expected = render(shown.decode("cp437").encode())
        rows = ["".join(expected.buffer[row][column].data for column in range(COLUMNS))
                for row in range(ROWS)]
        colours = [[expected_colours(expected.buffer[row][column]) for column in range(COLUMNS)]
                   for row in range(ROWS)]
        self.assertScreen(dump, rows, colours)
        self.assertEqual(dump.cursor, (expected.cursor.x + 1, expected.cursor.y + 1))
        self.assertConsoleRestored(dump)

    def test_the_missing_configuration_notice(self):
        self.start()
        dump = self.finish()
        self.assertEqual(dump.status, "0")
        rows = [""] * ROWS
        rows[9] = " \u25a0MORVANE.CFG was not found!"
        rows[10] = " Please run this program with a command line of MORVANE /C"
        rows[11] = "To create/edit your configurations file!"
        colours = [[START_COLOURS] * COLUMNS for _ in range(ROWS)]
        colours[9][1] = 0x0C  # the light red mark
        self.assertScreen(dump, rows, colours)
        self.assertEqual(dump.cursor, (2, 25))
        self.assertConsoleRestored(dump)

    def test_the_break_key_stops_it_and_keeps_yesterdays_bulletins(self):
        self.write("MORVANE.CFG", b"display\\bullet2\r\nBoard\r\nWORK\r\n")
        self.write("WORK/SFUSERS.DAT", b"")
        for name in ("bullet2.clr", "bullet2.bbs"):
            self.write("display/" + name, b"yesterday")
        # Another run's commit holds the bulletins: this one writes its new
        # files and then waits, and the break comes meanwhile.
        self.start(hold=windows_path(self.path("display", ".bullet2.clr.lock")))
        self.wait_for(lambda: len(self.temporaries()) == 2)
        try:
            self.focus()
            self.keys("ctrl+c")
        except subprocess.CalledProcessError:
            self.assertIsNone(self.window_process.poll(), "the run ended before the break key")
            raise
        dump = self.finish()
        self.assertEqual(dump.status, "255")
        self.assertEqual([row.strip() for row in dump.rows if row.strip()][-1], "^C")
        self.assertEqual(self.read("display/bullet2.clr"), b"yesterday")
        self.assertEqual(self.read("display/bullet2.bbs"), b"yesterday")
        self.assertEqual(self.temporaries(), [])
        self.assertConsoleRestored(dump)

    def temporaries(self):
        return [name for name in os.listdir(self.path("display"))
                if name.startswith(".bullet2.") and not name.endswith(".lock")]


class SetUp(ConsoleWindow):

    def test_backspace_erases_back_across_a_wrapped_row(self):
        self.start("/C")
        self.focus()
        # 85 characters fill one row and wrap; ten Backspaces take back the
        # second row's five and five on the first.
        self.type("A" * 78 + "BCDEFGH")
        self.keys(*["BackSpace"] * 10, "Return")
        self.type("Board")
        self.keys("Return")
        self.type("WORK")
        self.keys("Return")
        dump = self.finish()
        self.assertEqual(dump.status, "0")
        self.assertEqual(self.read("MORVANE.CFG"), b"A" * 75 + b"\r\nBoard\r\nWORK\r\n")
        rows = ["Please enter the path and screen name to create",
                "Example.. C:\\SF\\display\\bullet2", "A" * 75, "",
                "Please enter your BBS name", "Example.. Tarnwick BBS", "Board", "",
                "Please enter your Spitfire work directory", "Example.. C:\\SF\\WORK", "WORK", "",
                "Thank you for using Brenix's Birthday Bulletin!"] + [""] * 12
        self.assertScreen(dump, rows, [[START_COLOURS] * COLUMNS for _ in range(ROWS)])
        self.assertEqual(dump.cursor, (1, 14))
        self.assertConsoleRestored(dump)

    def test_the_break_key_ends_it_and_keeps_the_old_configuration(self):
        self.write("MORVANE.CFG", b"old\r\nBoard\r\nWORK\r\n")
        self.start("/C")
        self.focus()
        self.type("new")
        self.wait_for_screen("new")  # the editor has it: the program is ready for the break
        self.keys("ctrl+c")
        dump = self.finish()
        self.assertEqual(dump.status, "255")
        self.assertTrue([row.strip() for row in dump.rows if row.strip()][-1].endswith("^C"))
        self.assertEqual(self.read("MORVANE.CFG"), b"old\r\nBoard\r\nWORK\r\n")
        self.assertConsoleRestored(dump)


if __name__ == "__main__":
    unittest.main()
