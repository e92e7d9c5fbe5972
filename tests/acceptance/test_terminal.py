"""Signals and the terminal: answers pasted at once, job control, an ignored
hangup and control bytes in messages."""

import os
import signal
import sys
import termios
import time
import unittest

from boards import YesterdaysBoard
from harness import TempDirTest, Terminal, command

# Starts a command as a job of a shell with job control would: in a process
# group of its own, in the foreground ("fg") or the background ("bg", its
# output in files). Writes the job's process number to "job.pid" and exits
# with its status; 99 when the job stopped of its own accord.
JOB_LAUNCHER = r"""
import os, signal, sys
mode, command = sys.argv[1], sys.argv[2:]
signal.signal(signal.SIGTTOU, signal.SIG_IGN)
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)
    if mode == "fg":
        os.tcsetpgrp(0, os.getpgrp())
    else:
        for fd, name in ((1, "job.out"), (2, "job.err")):
            os.dup2(os.open(name, os.O_WRONLY | os.O_CREAT, 0o644), fd)
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    os.execvp(command[0], command)
os.setpgid(pid, pid)
with open("job.pid.new", "w") as f:
    f.write(str(pid))
os.rename("job.pid.new", "job.pid")
while True:
    _, status = os.waitpid(pid, os.WUNTRACED)
    if not os.WIFSTOPPED(status):
        sys.exit(os.waitstatus_to_exitcode(status))
    if os.WSTOPSIG(status) != signal.SIGTSTP:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        sys.exit(99)
"""


def process_state(pid):
    with open(f"/proc/{pid}/stat") as stat_file:
        return stat_file.read().rsplit(")", 1)[1].split()[0]


class Signals(YesterdaysBoard):

    def test_a_hangup_ignored_at_start_stays_ignored(self):
        process = self.start_blocked(preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
        process.send_signal(signal.SIGHUP)
        self.held.release()
        process.communicate(timeout=30)
        self.assertEqual(process.returncode, 0)
        self.assert_bulletins([(b"Ann", b"03/01")])

    def test_control_bytes_in_messages_are_shown_as_escapes(self):
        self.write("MORVANE.CFG", b"display\\bullet2\r\nBoard\r\nWORK\x1b[2J\x1b]0;title\x07\x1b[8m\r\n")
        result = self.run_morvane()
        self.assertEqual(result.returncode, 3)
        message = result.stderr.split(b"\r\n")[-2]
        self.assertEqual(message, b"morvane: cannot open WORK\\x1B[2J\\x1B]0;title\\x07\\x1B[8m/"
                                  b"sfusers.dat: No such file or directory")

class PastedSetup(TempDirTest):

    def test_answers_pasted_at_once_give_three_lines(self):
        terminal = self.terminal(["/C"])
        terminal.expect(b"Today is")
        # Typed ahead of the first prompt, with an F1 key of the Linux console.
        terminal.send(b"C:\\SF\\display\\bullet2\rTarnwick\x1b[[A BBS\rC:\\SF\\WORK\r", pause=0)
        self.assertEqual(terminal.finish(), 0)
        self.assertEqual(self.read("MORVANE.CFG"),
                         b"C:\\SF\\display\\bullet2\r\nTarnwick BBS\r\nC:\\SF\\WORK\r\n")
        rows = terminal.screen().display
        self.assertEqual([rows[2].rstrip(), rows[6].rstrip(), rows[10].rstrip()],
                         ["C:\\SF\\display\\bullet2", "Tarnwick BBS", "C:\\SF\\WORK"])
        self.assertEqual(terminal.terminal_settings_after, terminal.slave_settings)

class JobControl(YesterdaysBoard):

    def start_job(self, mode, args):
        terminal = Terminal(None, self.dir, cmd=[sys.executable, "-c", JOB_LAUNCHER, mode,
                                                 *command(args, "1995-03-06")])
        self.addCleanup(terminal.kill)
        end = time.time() + 30
        while not os.path.exists(self.path("job.pid")):
            self.assertLess(time.time(), end, "the job never started")
            time.sleep(0.01)
        self.addCleanup(lambda: [os.remove(self.path(n)) for n in os.listdir(self.dir)
                                 if n.startswith("job.")])
        return terminal, int(open(self.path("job.pid")).read())

    def wait_for(self, predicate, what):
        end = time.time() + 30
        while not predicate():
            self.assertLess(time.time(), end, what)
            time.sleep(0.01)

    def test_a_stopped_set_up_gives_the_terminal_back(self):
        terminal, pid = self.start_job("fg", ["/C"])
        terminal.expect(b"Example.. C:\\SF\\display\\bullet2")
        cooked = terminal.slave_settings
        self.wait_for(lambda: termios.tcgetattr(terminal.slave) != cooked, "never raw")
        os.kill(pid, signal.SIGTSTP)
        self.wait_for(lambda: process_state(pid) == "T", "never stopped")
        self.assertEqual(termios.tcgetattr(terminal.slave), cooked)
        os.kill(pid, signal.SIGCONT)
        self.wait_for(lambda: termios.tcgetattr(terminal.slave) != cooked, "never raw again")
        terminal.send(b"display\\bullet2\rBoard\rWORK\r", pause=0)
        self.assertEqual(terminal.finish(), 0)
        self.assertEqual(self.read("MORVANE.CFG"), b"display\\bullet2\r\nBoard\r\nWORK\r\n")
        self.assertEqual(terminal.terminal_settings_after, cooked)

    def test_a_nightly_run_in_the_background_finishes_and_leaves_the_terminal_alone(self):
        terminal, _ = self.start_job("bg", [])
        self.assertEqual(terminal.finish(), 0, self.read("job.err"))
        self.assert_bulletins([(b"Ann", b"03/01")])
        self.assertEqual(terminal.terminal_settings_after, terminal.slave_settings)


if __name__ == "__main__":
    unittest.main()
