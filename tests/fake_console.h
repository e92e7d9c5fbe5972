// A scripted console floor for in-process tests (fake_console.cc), in place
// of the host's: the real console (support/console.cc) and run-time services
// (support/runtime.cc) run over it. It keeps an 80x25 screen of characters and
// colours, what the speaker played, standard output and the console's
// messages, types the keys a test scripts, and has a date the test sets. The
// end of the process throws RunEnded instead, after the real run-time has
// removed the uncommitted files.
#pragma once

#include <array>
#include <string>
#include <type_traits>
#include <vector>

#include "host/clock.h"
#include "host/process.h"
#include "host/status.h"
#include "host/terminal.h"

struct RunEnded {
  int status;
};

// Runs `run` to its end: the status of a run that ends (RunEnded), else 0,
// or what `run` returns when it returns a status.
template <typename Run>
int StatusOfRun(Run&& run) {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<Run>>) {
      run();
      return 0;
    } else {
      return run();
    }
  } catch (const RunEnded& ended) {
    return ended.status;
  }
}

namespace fake {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kScreenColour = 0x07;  // the colour under the cursor at start

struct Cell {
  char character = ' ';
  int colour = kScreenColour;
};

struct Console {
  bool isScreen = true;  // false: a file or a pipe, where nothing is echoed
  // What the keyboard sends, as a terminal does (UTF-8, or CP437 bytes that
  // are no UTF-8); when it runs out, the input has ended. An Esc not followed
  // by '[' or 'O' is a bare Esc.
  std::string keys;
  std::size_t keysRead = 0;
  std::array<std::array<Cell, kColumns>, kRows> cells{};
  int column = 1;  // the cursor, 1-based
  int row = 1;
  int colour = kScreenColour;
  std::string written;   // every byte written as console text, screen or not
  std::string messages;  // the messages in the host's encoding
  std::string stdOut;
  host::Status stdOutFailure;       // what a write to standard output returns
  std::vector<std::string> sounds;  // "800 Hz", "150 ms", "silence"
  host::Date today{1995, 3, 6, 1};  // Monday, 6 March 1995
  bool started = false;             // StartConsole
  bool keyInput = false;            // StartKeyInput
  bool stopped = false;             // StopConsole
  bool breakPending = false;
  bool breakSettled = false;
};

// The console of the test running now.
extern Console console;

// A fresh console: a blank screen, no keys, the date Monday 6 March 1995.
void Reset();

// The characters of a screen row (1-based), blanks at its end left off.
std::string Row(int row);

}  // namespace fake
