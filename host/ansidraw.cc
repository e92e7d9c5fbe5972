// The drawer of ansidraw.h: the sequences read, and their work done on the
// screen's cells.
#include "host/ansidraw.h"

#include <algorithm>
#include <vector>

#include "host/ansicolour.h"

namespace {

// A control sequence is ESC [, parameter bytes, intermediate bytes and a
// final byte (ECMA-48); only digits and ';' are parameters this drawer reads.
bool IsParameterByte(char c) {
  return c >= 0x30 && c <= 0x3F;
}
bool IsIntermediateByte(char c) {
  return c >= 0x20 && c <= 0x2F;
}
bool IsPlainNumbers(std::string_view parameters) {
  return std::all_of(parameters.begin(), parameters.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
}

// The numbers of "n;m;...": an empty one is 0.
std::vector<int> Numbers(std::string_view parameters) {
  // Starting with one 0 means the list is never empty, so Carry may read numbers[0] unchecked, and
  // ESC[m reaches WithSgr as {0}, a reset.
  std::vector<int> numbers{0};
  for (char c : parameters) {
    if (c == ';') {
      numbers.push_back(0);
    } else {
      // The cut to 9999 keeps a long run of digits from growing without end. c is a digit here
      // because Draw calls Carry only after IsPlainNumbers has passed the parameters.
      numbers.back() = std::min(numbers.back() * 10 + (c - '0'), 9999);
    }
  }
  return numbers;
}

// Bytes, ESC included, of an unfinished sequence that Draw will keep; this bounds held_.
constexpr std::size_t kLongestSequence = 32;

// The DOS colour of an ANSI colour 0-7, as attribute bits.
unsigned Dos(int ansiColour) {
  return static_cast<unsigned>(DosColour(ansiColour));
}

// Applies the numbers left to right, each to the result of the one before. With a reset of 0x17,
// 0;1;30;47 goes 0x17, 0x1F, 0x18, 0x78: 30 to 37 leave the bright bit as it was, while 90 to 97
// set it. Numbers outside these ranges change nothing.
unsigned WithSgr(unsigned attributes, unsigned reset, const std::vector<int>& numbers) {
  for (int n : numbers) {
    if (n == 0) attributes = reset;
    if (n == 1) attributes |= 0x08;
    if (n >= 30 && n <= 37) attributes = (attributes & ~0x07u) | Dos(n - 30);
    if (n >= 40 && n <= 47) attributes = (attributes & ~0x70u) | (Dos(n - 40) << 4);
    if (n >= 90 && n <= 97) attributes = (attributes & ~0x0Fu) | Dos(n - 90) | 0x08;
  }
  return attributes;
}

}  // namespace

void AnsiDrawer::Draw(ScreenCells& screen, std::string_view text) {
  // Declared outside the block below because text becomes a view into it.
  std::string joined;
  if (!held_.empty()) {
    joined = held_ + std::string(text);
    held_.clear();
    text = joined;
  }
  std::size_t plain = 0;  // the start of the text not yet written
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\x1b') continue;
    if (i > plain) screen.Write(text.substr(plain, i - plain));
    // From here end runs to the final byte. Without a '[' it stays on the character after ESC.
    std::size_t end = i + 1;
    std::size_t parametersEnd = end;
    if (end < text.size() && text[end] == '[') {
      ++end;
      while (end < text.size() && IsParameterByte(text[end])) ++end;
      parametersEnd = end;
      while (end < text.size() && IsIntermediateByte(text[end])) ++end;
    }
    if (end >= text.size()) {
      // Held for the next call; a "sequence" that long is none, and goes.
      if (text.size() - i <= kLongestSequence) held_ = std::string(text.substr(i));
      return;
    }
    // Any other escape is dropped with the character after it.
    if (text[i + 1] == '[' && parametersEnd == end) {
      const std::string_view parameters = text.substr(i + 2, parametersEnd - i - 2);
      // ESC[?25h gets this far, as '?' is a parameter byte, but is dropped here for not being
      // plain numbers.
      if (IsPlainNumbers(parameters)) Carry(screen, parameters, text[end]);
    }
    // i rests on the sequence's last byte, so the loop's ++i goes on with the character behind it.
    i = end;
    plain = end + 1;
  }
  if (plain < text.size()) screen.Write(text.substr(plain));
}

void AnsiDrawer::Carry(ScreenCells& screen, std::string_view parameters, char command) {
  const std::vector<int> numbers = Numbers(parameters);
  const ScreenCells::State now = screen.Now();
  if (now.columns < 1 || now.windowRows < 1) return;  // no screen to draw on
  CellPosition cursor = now.cursor;
  // A missing count and a count of 0 both move by one.
  const int step = std::max(numbers[0], 1);
  switch (command) {
    case 'm':
      screen.SetAttributes(WithSgr(now.attributes, reset_, numbers));
      return;
    case 'H':
    case 'f':
      MoveTo(screen, numbers.size() > 1 ? numbers[1] : 1, numbers[0]);
      return;
    case 'C':
      cursor.column = std::min(cursor.column + step, now.columns - 1);
      break;
    case 'D':
      cursor.column = std::max(cursor.column - step, 0);
      break;
    case 's':
      // Kept relative to the window's top, so that u finds the same place in the window after it
      // has scrolled: with the top at 100, row 110 is saved as 10.
      saved_ = {cursor.column, cursor.row - now.windowTop};
      return;
    case 'u':
      cursor = {saved_.column, now.windowTop + saved_.row};
      break;
    case 'J':
      if (numbers[0] == 2) Clear(screen);
      return;
    default:
      return;
  }
  screen.MoveCursor(cursor);
}

void AnsiDrawer::Clear(ScreenCells& screen) {
  const ScreenCells::State now = screen.Now();
  if (now.columns < 1 || now.windowRows < 1) return;
  const CellPosition top{0, now.windowTop};
  screen.Fill(top, now.columns * now.windowRows);
  screen.MoveCursor(top);
}

void AnsiDrawer::MoveTo(ScreenCells& screen, int column, int row) {
  const ScreenCells::State now = screen.Now();
  if (now.columns < 1 || now.windowRows < 1) return;
  // std::clamp needs a lower bound not above the upper one, which the check before it ensures. A 0
  // counts as 1.
  screen.MoveCursor({std::clamp(column, 1, now.columns) - 1,
                     now.windowTop + std::clamp(row, 1, now.windowRows) - 1});
}

void AnsiDrawer::SetForeground(ScreenCells& screen, int colour) const {
  const unsigned attributes = screen.Now().attributes;
  screen.SetAttributes(colour < 0 ? reset_ : WithSgr(attributes, reset_, {AnsiForeground(colour)}));
}

void AnsiDrawer::EraseBehind(ScreenCells& screen, std::size_t count) {
  const ScreenCells::State now = screen.Now();
  if (now.columns < 1) return;
  // Cells are numbered row by row from the buffer's start. At 80 columns, a cursor in column 5 of
  // row 1 is at 85; taking back 10 gives 75, which is column 75 of row 0.
  const long long at = static_cast<long long>(now.cursor.row) * now.columns + now.cursor.column;
  const long long first = std::max(at - static_cast<long long>(count), 0LL);
  const CellPosition from{static_cast<int>(first % now.columns),
                          static_cast<int>(first / now.columns)};
  screen.Fill(from, static_cast<int>(at - first));
  screen.MoveCursor(from);
}
