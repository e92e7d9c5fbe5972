// The ANSI sequences this program writes, drawn on a screen of cells by the
// program itself: for a console that shows escape sequences as text (every
// Windows console before Windows 10, and wine's), and the same everywhere.
// The console's own screen control (clearing, placing the cursor, colours)
// does on the cells what the sequences do, without a sequence in between.
//
// Understood: SGR (ESC[...m: 0 reset, 1 bright, 30-37, 40-47, 90-97), ESC[r;cH
// and ESC[r;cf, ESC[nC, ESC[nD, ESC[s, ESC[u and ESC[2J. Any other sequence is
// dropped, never shown. Colours are DOS attributes: foreground in the low four
// bits (blue 1, green 2, red 4, bright 8), background in the next three.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct CellPosition {
  int column = 0;
  int row = 0;  // in the buffer; the window may show a later part of it
};

// What the drawer asks of a screen. Writing text moves the cursor as a
// console does: CR, LF and BS act, a full row wraps at once, the last row
// scrolls.
class ScreenCells {
 public:
  struct State {
    int columns;     // the width of a row
    int windowTop;   // the buffer row shown at the window's top
    int windowRows;  // the rows the window shows
    CellPosition cursor;
    unsigned attributes;  // the colours that text is written in
  };
  virtual ~ScreenCells() = default;
  virtual State Now() = 0;
  virtual void MoveCursor(CellPosition to) = 0;
  virtual void SetAttributes(unsigned attributes) = 0;
  // CP437 text without escape sequences, at the cursor in the current colours.
  virtual void Write(std::string_view text) = 0;
  // Blanks `count` cells in the current colours from `from` on, row after row.
  virtual void Fill(CellPosition from, int count) = 0;
};

class AnsiDrawer {
 public:
  // `resetAttributes` are what ESC[0m returns to: the screen's own colours.
  explicit AnsiDrawer(unsigned resetAttributes) : reset_(resetAttributes) {}

  // Draws CP437 text with its sequences. A sequence cut off at the end is
  // held and finished by the next call.
  void Draw(ScreenCells& screen, std::string_view text);

  // What ESC[2J does: blanks the window in the current colours and puts the
  // cursor at its top left.
  static void Clear(ScreenCells& screen);
  // What ESC[row;columnH does: the cursor to a 1-based place in the window,
  // kept inside it.
  static void MoveTo(ScreenCells& screen, int column, int row);
  // What the SGR number of a DOS colour 0-15 does (AnsiForeground), or ESC[0m
  // for -1: the screen's own colours back.
  void SetForeground(ScreenCells& screen, int colour) const;

  // Blanks the `count` cells before the cursor, across row starts, and puts
  // the cursor on the first of them: the echo of a line editor taken back.
  static void EraseBehind(ScreenCells& screen, std::size_t count);

 private:
  void Carry(ScreenCells& screen, std::string_view parameters, char command);

  unsigned reset_;
  CellPosition saved_;
  std::string held_;  // an unfinished sequence from the last call
};
