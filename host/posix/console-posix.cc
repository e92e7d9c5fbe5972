// The console host on POSIX.
//
// The console is standard error and the keyboard standard input. On a
// terminal the screen operations become ANSI sequences and CP437 is shown as
// UTF-8; elsewhere only the text and its line ends are written, so a run from
// cron still leaves a readable log. Only set-up reads keys: from then on a
// terminal keyboard in the foreground is in raw mode, and the terminal is
// restored on every way out and whenever the run is stopped.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/kd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "host/ansicolour.h"
#include "host/clock.h"
#include "host/commit.h"
#include "host/cp437.h"
#include "host/posix/errors-posix.h"
#include "host/process.h"
#include "host/status.h"
#include "host/terminal.h"

namespace {

constexpr int kKeyboard = STDIN_FILENO;
constexpr int kConsole = STDERR_FILENO;

bool consoleIsTerminal = false;
bool stdoutIsTerminal = false;
bool keyboardIsTerminal = false;
bool speakerWorks = false;  // a Linux virtual console sounds real tones

termios savedTerminal{};
volatile sig_atomic_t rawMode = 0;
volatile sig_atomic_t toneSounding = 0;

// Writes everything it can; returns 0 or the errno of a failed write. A
// write to standard output that a full pipe holds up gives way to the break
// key, which the next console operation honours.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) {
      if (fd == STDOUT_FILENO && host::BreakPending()) return 0;
      continue;
    }
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

void WriteScreen(std::string_view sequence) {
  if (consoleIsTerminal) WriteAll(kConsole, sequence);
}

// The cursor's column on a terminal, from 0; the terminal's width once a row
// has just been filled, when the cursor waits on its last column until the
// next character takes it to the next row.
int cursorColumn = 0;

int TerminalWidth() {
  winsize size{};
  if (ioctl(kConsole, TIOCGWINSZ, &size) == 0 && size.ws_col >= 2) return size.ws_col;
  return 80;
}

// Follows the cursor through CP437 text written to the terminal.
void FollowCursor(std::string_view text) {
  const int width = TerminalWidth();
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\r') {
      cursorColumn = 0;
    } else if (byte == '\b') {
      cursorColumn = cursorColumn > 0 ? std::min(cursorColumn, width - 1) - 1 : 0;
    } else if (byte >= 0x20) {
      cursorColumn = cursorColumn >= width ? 1 : cursorColumn + 1;
    }
  }
}

// Moves to `column` (from 0) of the cursor's row.
std::string ToColumn(int column) {
  return column == 0 ? std::string("\r") : "\r\x1b[" + std::to_string(column) + "C";
}

// Leaves the terminal as it was found. Unread keys stay for whoever reads next.
void RestoreTerminal() {
  if (rawMode) {
    tcsetattr(kKeyboard, TCSADRAIN, &savedTerminal);
    rawMode = 0;
  }
}

void SilenceSpeaker() {
#ifdef __linux__
  if (toneSounding) ioctl(kConsole, KIOCSOUND, 0);
#endif
  toneSounding = 0;
}

void OnBreak(int) {
  host::RaiseBreak();
}

void EnableRawMode();

// Ctrl-Z or a stop signal: the terminal gets its own modes back while the
// run is stopped, and raw mode again when it goes on in the foreground.
void OnStop(int signalNumber) {
  const int errorBefore = errno;
  const bool wasRaw = rawMode != 0;
  if (wasRaw) tcsetattr(kKeyboard, TCSADRAIN, &savedTerminal);
  rawMode = 0;
  SilenceSpeaker();
  struct sigaction handler {};
  sigaction(signalNumber, nullptr, &handler);
  signal(signalNumber, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signalNumber);  // stops here until continued
  sigprocmask(SIG_BLOCK, &only, nullptr);
  sigaction(signalNumber, &handler, nullptr);
  if (wasRaw) EnableRawMode();
  errno = errorBefore;
}

// A terminating signal: leave no uncommitted file, no raw terminal and no
// sounding speaker behind, then die of the signal as usual.
void OnTerminate(int signalNumber) {
  host::DiscardUncommitted();
  if (rawMode) tcsetattr(kKeyboard, TCSADRAIN, &savedTerminal);
  SilenceSpeaker();
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// Catches a signal, unless it was ignored when the run began (nohup, a batch
// system): then it stays ignored. Called with every signal blocked, so that
// one that comes meanwhile waits for its handler, or goes once it is ignored
// again. One call per signal: this runs on every start.
void InstallHandler(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns to see the break
  struct sigaction previous {};
  if (sigaction(signalNumber, &action, &previous) == 0 && previous.sa_handler == SIG_IGN) {
    sigaction(signalNumber, &previous, nullptr);
  }
}

// A scheduler may start the run with standard input, output or error closed;
// the files opened next would then take their numbers, and console text would
// land in them. The null device stands in for each one missing.
void OpenStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    open("/dev/null", O_RDWR | O_NOCTTY);  // takes the lowest free number: this one
  }
}

// True when the run owns the terminal: a run in the background must leave
// its modes alone (and would be stopped for touching them).
bool InForeground() {
  return tcgetpgrp(kKeyboard) == getpgrp();
}

// Raw mode much as linenoise sets it: no echo, no line buffering, output
// passed as written. Set without flushing, so that every key typed ahead
// waits for the editor as in a DOS keyboard buffer. Ctrl-C still raises the
// break at once; Ctrl-Z is off, as DOS has no such key.
void EnableRawMode() {
  if (!keyboardIsTerminal || rawMode || !InForeground()) return;
  termios raw = savedTerminal;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  raw.c_lflag |= NOFLSH;  // a break keeps what was typed and shown
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(kKeyboard, TCSANOW, &raw) == 0) rawMode = 1;
}

// One byte of keyboard input; -1 at the end of input or on a break, -2 when
// `timeoutMs` (if not negative) ran out first.
int ReadKeyboardByte(int timeoutMs) {
  for (;;) {
    if (host::BreakPending()) return -1;
    if (timeoutMs >= 0) {
      pollfd ready{kKeyboard, POLLIN, 0};
      int n = poll(&ready, 1, timeoutMs);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) return -2;
    }
    unsigned char byte = 0;
    ssize_t n = read(kKeyboard, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    return byte;
  }
}

}  // namespace

namespace host {

void StartConsole() {
  OpenStandardDescriptors();
  consoleIsTerminal = isatty(kConsole);
  stdoutIsTerminal = isatty(STDOUT_FILENO);
  keyboardIsTerminal = isatty(kKeyboard) && tcgetattr(kKeyboard, &savedTerminal) == 0;
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  InstallHandler(SIGINT, OnBreak);
  // Every signal whose default action ends the process, but those raised by
  // a fault in the program itself.
  for (int terminating : {
           SIGTERM,
           SIGHUP,
           SIGQUIT,
           SIGALRM,
           SIGUSR1,
           SIGUSR2,
           SIGXCPU,
           SIGVTALRM,
           SIGPROF,
           SIGIO,
#ifdef __linux__
           SIGPWR,
           SIGSTKFLT,
#endif
       }) {
    InstallHandler(terminating, OnTerminate);
  }
  for (int realTime = SIGRTMIN; realTime <= SIGRTMAX; ++realTime) {
    InstallHandler(realTime, OnTerminate);
  }
  for (int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) InstallHandler(stop, OnStop);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  // A full pipe or a file-size limit must come back as a failed write.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
#ifdef __linux__
  speakerWorks = consoleIsTerminal && ioctl(kConsole, KIOCSOUND, 0) == 0;
#endif
}

void StartKeyInput() {
  EnableRawMode();
}

// The break key comes as SIGINT, whose handler raises it.
void PollBreak() {}

void StopConsole() {
  SilenceSpeaker();
  RestoreTerminal();
}

bool ConsoleIsScreen() {
  return consoleIsTerminal;
}

void WriteConsoleText(std::string_view text) {
  if (consoleIsTerminal) FollowCursor(text);
  WriteAll(kConsole, consoleIsTerminal ? Cp437ToUtf8(text) : std::string(text));
}

void WriteConsoleMessage(std::string_view text) {
  if (consoleIsTerminal) FollowCursor(text);
  WriteAll(kConsole, text);
}

void ClearConsole() {
  WriteScreen("\x1b[2J\x1b[H");
  cursorColumn = 0;
}

void MoveConsoleCursor(int column, int row) {
  WriteScreen("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
  cursorColumn = column - 1;
}

void SetConsoleColour(int colour) {
  WriteScreen(colour < 0 ? std::string("\x1b[0m")
                         : "\x1b[" + std::to_string(AnsiForeground(colour)) + "m");
}

// An answer longer than the row wraps: a character to erase at the end of
// the row above is reached by moving up. A backspace would stop at the first
// column, and terminals differ on where it goes from a just-filled row, so
// the cursor is placed by column there.
void EraseEchoed(std::size_t count) {
  if (!consoleIsTerminal) return;
  const int width = TerminalWidth();
  std::string erase;
  for (std::size_t i = 0; i < count; ++i) {
    if (cursorColumn > 0 && cursorColumn < width) {
      erase += "\b \b";
      --cursorColumn;
      continue;
    }
    if (cursorColumn == 0) erase += "\x1b[A";  // the character ends the row above
    erase += ToColumn(width - 1) + " " + ToColumn(width - 1);
    cursorColumn = width - 1;
  }
  WriteAll(kConsole, erase);
}

Key ReadKey() {
  // On a terminal an Esc alone is told from the start of a key sequence by
  // the pause after it; in a byte stream nothing follows a bare Esc that
  // could start one.
  const int escapeTimeoutMs = keyboardIsTerminal ? 50 : -1;
  static KeyDecoder decoder;  // keeps a pushed-back byte and CR LF pairing between lines
  return decoder.Next(
      [&](bool afterEscape) { return ReadKeyboardByte(afterEscape ? escapeTimeoutMs : -1); });
}

Status WriteStdOut(std::string_view bytes) {
  const int error =
      WriteAll(STDOUT_FILENO, stdoutIsTerminal ? Cp437ToUtf8(bytes) : std::string(bytes));
  if (error == 0 || error == EPIPE) return {};  // a reader that went away wants no more
  return Error(WriteErrorNumber(error), error);
}

void StartTone(int hertz) {
  if (!consoleIsTerminal) return;
#ifdef __linux__
  if (speakerWorks) {
    toneSounding = 1;
    ioctl(kConsole, KIOCSOUND, 1193180 / hertz);
    return;
  }
#endif
  WriteAll(kConsole, "\a");
}

void StopTone() {
  SilenceSpeaker();
}

void Pause(int milliseconds) {
  timespec rest{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

Date Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {static_cast<std::uint16_t>(local.tm_year + 1900), local.tm_mon + 1, local.tm_mday,
          local.tm_wday};
}

void EndProcess(int status) {
  std::exit(status);
}

void BlockSignalsInThisThread() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

}  // namespace host
