"""Runs the real morvane binary: redirected in a temporary directory, or in
an 80x25 pseudo-terminal whose screen is rebuilt cell by cell with pyte."""

import os
import pty
import select
import struct
import fcntl
import subprocess
import termios
import time

import libfaketime
import tempdir

from ansisys import DOS_COLOURS, render  # noqa: F401 (the tests take render from here)

MORVANE = os.environ["MORVANE"]
# A program built for another processor runs through the emulator named
# here (qemu-user), which hands it the clock's settings itself: this
# machine's own programs never see the other processor's library.
EMULATOR = os.environ.get("MORVANE_EMULATOR")


LIBFAKETIME = libfaketime.path()


def command(args, date, program=None):
    """The command line; with a date ('1995-03-06') the clock is set to it
    through libfaketime, which the program itself knows nothing of. The
    library is preloaded straight into the program (the faketime wrapper
    would stand between it and the signals a test sends)."""
    cmd = [program or MORVANE, *args]
    settings = []
    if date:
        settings = ["LD_PRELOAD=" + LIBFAKETIME, "FAKETIME=@" + date + " 12:00:00",
                    "FAKETIME_DONT_RESET=1"]
    if EMULATOR:
        return [EMULATOR, *(word for setting in settings for word in ("-E", setting)), *cmd]
    return ["env", *settings, *cmd] if settings else cmd


class TempDirTest(tempdir.TempDirTest):
    """Each test gets a fresh directory to run the program in."""

    def terminal(self, args, date="1995-03-06"):
        """Starts the program in a pseudo-terminal; it is killed if the test
        ends while it still runs."""
        terminal = Terminal(args, self.dir, date)
        self.addCleanup(terminal.kill)
        return terminal

    def run_morvane(self, *args, date="1995-03-06", stdin=b"", preexec=None, program=None,
                    cwd=None):
        """Runs with stdin, stdout and stderr redirected; returns the result."""
        return subprocess.run(command(args, date, program), cwd=cwd or self.dir, input=stdin,
                              capture_output=True, timeout=60, preexec_fn=preexec)


class CommitsHeld:
    """Holds the lock that a run takes on a bulletin directory to put its
    files in place: a run started meanwhile writes its new bulletins and then
    waits, unfinished, until the lock is let go."""

    def __init__(self, directory):
        self.fd = os.open(directory, os.O_RDONLY | os.O_DIRECTORY)
        fcntl.flock(self.fd, fcntl.LOCK_EX)

    def wait_for(self, pid, timeout=30):
        """Waits until the process waits for this lock. It tries the lock
        without blocking and sleeps between tries, and a nightly run sleeps
        nowhere else: so it waits once it sleeps (nanosleep or
        clock_nanosleep, as /proc shows the system call it is in)."""
        sleeping = {"35", "230"}  # x86-64's nanosleep and clock_nanosleep
        end = time.time() + timeout
        while time.time() < end:
            try:
                with open(f"/proc/{pid}/syscall") as call:
                    if call.read().split(" ")[0] in sleeping:
                        return
            except OSError:
                pass
            time.sleep(0.01)
        raise AssertionError(f"process {pid} never waited to commit")

    def release(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None


def text_at(screen, row, column, length):
    """Characters of a 1-based row from a 1-based column."""
    line = screen.buffer[row - 1]
    return "".join(line[column - 1 + i].data for i in range(length))


def colour_at(screen, row, column):
    """The DOS colour 0-15 of a cell's character, or 'default'."""
    cell = screen.buffer[row - 1][column - 1]
    if cell.fg == "default":
        return "default"
    return DOS_COLOURS.index(cell.fg) + (8 if cell.bold else 0)


def _take_controlling_terminal():
    """In the new session the terminal becomes the controlling one, as a
    real terminal's is: Ctrl-C then raises the interrupt signal."""
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class Terminal:
    """The program in an 80x25 pseudo-terminal: stdin, stdout and stderr."""

    def __init__(self, args, cwd, date="1995-03-06", cmd=None):
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.slave_settings = termios.tcgetattr(slave)
        self.slave = slave
        self.process = subprocess.Popen(cmd or command(args, date), cwd=cwd, stdin=slave,
                                        stdout=slave, stderr=slave, start_new_session=True,
                                        preexec_fn=_take_controlling_terminal)
        self.output = b""

    def pump(self, timeout):
        """Takes what the program wrote within `timeout` seconds; False when nothing came."""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            chunk = os.read(self.master, 65536)
        except OSError:
            return False
        self.output += chunk
        return bool(chunk)

    def expect(self, text, timeout=10):
        """Waits until the output holds `text` (bytes)."""
        end = time.time() + timeout
        while text not in self.output:
            if time.time() > end:
                raise AssertionError(f"{text!r} never came; got {self.output[-300:]!r}")
            self.pump(0.05)

    def send(self, data, pause=0.15):
        os.write(self.master, data)
        time.sleep(pause)  # lets the editor tell a bare Esc from a sequence

    def finish(self, timeout=20):
        """Waits for the exit, takes the rest of the output; returns the status."""
        status = self.process.wait(timeout=timeout)
        while self.pump(0.2):
            pass
        self.terminal_settings_after = termios.tcgetattr(self.slave)
        os.close(self.slave)
        os.close(self.master)
        return status

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def screen(self):
        return render(self.output)
