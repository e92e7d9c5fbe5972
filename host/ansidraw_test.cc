// The drawer against a grid of cells that moves its cursor as a console does:
// ANSI text in, characters, colours and the cursor out.
#include "host/ansidraw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/ansicolour.h"

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr unsigned kOwnColours = 0x17;  // the screen's colours: white on blue

// A screen whose window is its whole buffer. Cells, cursor and attributes are public so that the
// tests can compare them directly, and each cell keeps the colours it was written in.
class GridScreen : public ScreenCells {
 public:
  GridScreen() : characters(kRows, std::string(kColumns, ' ')), colours(kRows, Row(kOwnColours)) {}

  State Now() override { return {kColumns, 0, kRows, cursor, attributes}; }
  void MoveCursor(CellPosition to) override { cursor = to; }
  void SetAttributes(unsigned value) override { attributes = value; }
  void Write(std::string_view text) override {
    for (char c : text) {
      if (c == '\r') {
        cursor.column = 0;
      } else if (c == '\n') {
        NextRow();
      } else if (c == '\b') {
        cursor.column = std::max(cursor.column - 1, 0);
      } else {
        Put(cursor, c);
        // The wrap comes with the character that fills the row, not with the next one: after a
        // write in column 79 of row 23 the cursor is already at column 0 of row 24.
        if (++cursor.column == kColumns) {
          cursor.column = 0;
          NextRow();
        }
      }
    }
  }
  void Fill(CellPosition from, int count) override {
    // Counts cells across row ends and stops at the last cell of the grid, however large the
    // count. The cursor stays where it is.
    for (int at = from.row * kColumns + from.column, i = 0; i < count && at < kRows * kColumns;
         ++i, ++at) {
      Put({at % kColumns, at / kColumns}, ' ');
    }
  }

  char CharacterAt(int column, int row) const { return characters[Index(row)][Index(column)]; }
  unsigned ColoursAt(int column, int row) const { return colours[Index(row)][Index(column)]; }

  std::vector<std::string> characters;
  std::vector<std::vector<unsigned>> colours;
  CellPosition cursor;
  unsigned attributes = kOwnColours;

 private:
  static std::size_t Index(int i) { return static_cast<std::size_t>(i); }
  static std::vector<unsigned> Row(unsigned value) {
    return std::vector<unsigned>(kColumns, value);
  }
  void Put(CellPosition at, char c) {
    characters[Index(at.row)][Index(at.column)] = c;
    colours[Index(at.row)][Index(at.column)] = attributes;
  }
  // Leaves the column alone, so a bare LF goes straight down. On the last row the top row is
  // dropped and a blank one added in the current colours, which keeps both grids at kRows rows and
  // the cursor on the last.
  void NextRow() {
    if (cursor.row + 1 < kRows) {
      ++cursor.row;
      return;
    }
    characters.erase(characters.begin());
    characters.push_back(std::string(kColumns, ' '));
    colours.erase(colours.begin());
    colours.push_back(Row(attributes));
  }
};

// Places here are 0-based, while those in the sequences are 1-based: ESC[3;5H is column 4, row 2.
struct Cell {
  int column;
  int row;
  char character;
  unsigned colours;
};

// The cursor and attributes are those expected after the last write.
struct DrawCase {
  const char* name;
  std::vector<std::string> writes;  // each handed to Draw on its own
  std::vector<Cell> cells;          // cells that must hold these
  CellPosition cursor;
  unsigned attributes;
};

TEST(AnsiDrawer, DrawsTheSequencesThisProgramWrites) {
  // In the colours case the attributes go 0x17, 0x14 (red), 0x1C (bright), 0x4C (red ground), 0x17
  // (reset), 0x1A (bright green) and 0x0F: the final 40;37 changes ground and colour but keeps the
  // bright bit that 92 set. In the case of unknown sequences the literal is split before "cD"
  // because c and D are hex digits and would otherwise become part of the \x1b escape.
  const std::vector<DrawCase> cases = {
      {"plain text in the screen's colours",
       {"AB"},
       {{0, 0, 'A', 0x17}, {1, 0, 'B', 0x17}},
       {2, 0},
       0x17},
      {"colours: red, bright, red ground, reset, bright green, white on black",
       {"\x1b[31mR\x1b[1mB\x1b[41mX\x1b[0mN\x1b[92mG\x1b[40;37mW"},
       {{0, 0, 'R', 0x14},
        {1, 0, 'B', 0x1C},
        {2, 0, 'X', 0x4C},
        {3, 0, 'N', 0x17},
        {4, 0, 'G', 0x1A},
        {5, 0, 'W', 0x0F}},
       {6, 0},
       0x0F},
      {"several in one, and an empty SGR resets",
       {"\x1b[0;1;30;47mD\x1b[mE"},
       {{0, 0, 'D', 0x78}, {1, 0, 'E', 0x17}},
       {2, 0},
       0x17},
      {"H and f place the cursor; C and D move it",
       {"\x1b[3;5HA\x1b[2CB\x1b[3DC\x1b[HD\x1b[24;80fE"},
       {{4, 2, 'A', 0x17},
        {7, 2, 'B', 0x17},
        {5, 2, 'C', 0x17},
        {0, 0, 'D', 0x17},
        {79, 23, 'E', 0x17}},
       {0, 24},
       0x17},
      {"moves stop at the screen's edges",
       {"\x1b[99;99H\x1b[2DA\x1b[1;3H\x1b[99DB\x1b[99CC"},
       {{77, 24, 'A', 0x17}, {0, 0, 'B', 0x17}, {79, 0, 'C', 0x17}},
       {0, 1},
       0x17},
      {"s saves the position and u returns to it",
       {"\x1b[5;10H\x1b[s\x1b[HX\x1b[uY"},
       {{0, 0, 'X', 0x17}, {9, 4, 'Y', 0x17}},
       {10, 4},
       0x17},
      {"2J blanks the screen in the current colours and homes the cursor",
       {"\x1b[12;40Hold\x1b[41m\x1b[2J"},
       {{0, 0, ' ', 0x47}, {40, 11, ' ', 0x47}, {79, 24, ' ', 0x47}},
       {0, 0},
       0x47},
      {"J without 2 and unknown sequences change nothing and show nothing",
       {"A\x1b[J\x1b[?25hB\x1b[5nC\x1b"
        "cD\x1b[1 qE"},
       {{0, 0, 'A', 0x17},
        {1, 0, 'B', 0x17},
        {2, 0, 'C', 0x17},
        {3, 0, 'D', 0x17},
        {4, 0, 'E', 0x17},
        {5, 0, ' ', 0x17}},
       {5, 0},
       0x17},
      {"a sequence cut between two writes",
       {"A\x1b", "[3", "1mR\x1b[", "2;3HZ"},
       {{0, 0, 'A', 0x17}, {1, 0, 'R', 0x14}, {2, 1, 'Z', 0x14}},
       {3, 1},
       0x14},
  };
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new screen and drawer for each case, so that no saved position or held sequence passes
    // from one to the next. Within a case one drawer takes all the pieces, as a cut sequence
    // needs.
    GridScreen screen;
    AnsiDrawer drawer(kOwnColours);
    for (const std::string& piece : c.writes) drawer.Draw(screen, piece);
    for (const Cell& cell : c.cells) {
      SCOPED_TRACE("column " + std::to_string(cell.column) + ", row " + std::to_string(cell.row));
      EXPECT_EQ(screen.CharacterAt(cell.column, cell.row), cell.character);
      EXPECT_EQ(screen.ColoursAt(cell.column, cell.row), cell.colours);
    }
    EXPECT_EQ(screen.cursor.column, c.cursor.column);
    EXPECT_EQ(screen.cursor.row, c.cursor.row);
    EXPECT_EQ(screen.attributes, c.attributes);
  }
}

// The POSIX console writes each DOS colour as an SGR number (AnsiForeground),
// and the drawer must read it back as the same colour, background untouched.
TEST(AnsiDrawer, TheConsolesColourSequencesDrawAsTheirDosColours) {
  EXPECT_EQ(AnsiForeground(1), 34);   // blue
  EXPECT_EQ(AnsiForeground(4), 31);   // red
  EXPECT_EQ(AnsiForeground(14), 93);  // yellow
  for (int colour = 0; colour < 16; ++colour) {
    SCOPED_TRACE("DOS colour " + std::to_string(colour));
    GridScreen screen;
    AnsiDrawer drawer(kOwnColours);
    drawer.Draw(screen, "\x1b[" + std::to_string(AnsiForeground(colour)) + "m");
    // The screen starts without the bright bit, which 30 to 37 would have kept, so the low four
    // bits must equal the colour exactly. Colour 12 is sent as 91 and gives 0x1C.
    EXPECT_EQ(screen.attributes, (kOwnColours & 0xF0u) | static_cast<unsigned>(colour));
  }
}

// The Windows console's own screen control, straight on the cells, leaves
// the screen as the sequences that the POSIX console writes for it do.
TEST(AnsiDrawer, ScreenControlOnTheCellsDoesWhatItsSequenceDoes) {
  const struct {
    const char* name;
    std::string sequence;
    // Takes the drawer as well as the screen because SetForeground needs the drawer's reset
    // colours, while Clear and MoveTo are static and ignore it.
    void (*direct)(const AnsiDrawer& drawer, ScreenCells& screen);
  } cases[] = {
      {"clear", "\x1b[2J\x1b[H", [](const AnsiDrawer&, ScreenCells& s) { AnsiDrawer::Clear(s); }},
      {"move", "\x1b[10;2H",
       [](const AnsiDrawer&, ScreenCells& s) { AnsiDrawer::MoveTo(s, 2, 10); }},
      {"move beyond the window", "\x1b[99;99H",
       [](const AnsiDrawer&, ScreenCells& s) { AnsiDrawer::MoveTo(s, 99, 99); }},
      {"light red", "\x1b[91m",
       [](const AnsiDrawer& d, ScreenCells& s) { d.SetForeground(s, 12); }},
      {"blue", "\x1b[34m", [](const AnsiDrawer& d, ScreenCells& s) { d.SetForeground(s, 1); }},
      {"the screen's own colours", "\x1b[0m",
       [](const AnsiDrawer& d, ScreenCells& s) { d.SetForeground(s, -1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GridScreen drawn;
    GridScreen direct;
    AnsiDrawer drawer(kOwnColours);
    // Leaves text on the screen, the cursor away from home and the attributes at 0x4F, so that a
    // clear, a move or a reset that did nothing would show. The blue case then ends at 0x49 on
    // both screens, as 34 keeps the bright bit.
    const std::string before = "\x1b[12;40Hold\x1b[1;41m";
    // One drawer can serve both screens: its sequences here are all complete, so nothing is held
    // from one call to the next, and no case uses the saved position.
    drawer.Draw(drawn, before + c.sequence);
    drawer.Draw(direct, before);
    c.direct(drawer, direct);
    EXPECT_EQ(direct.characters, drawn.characters);
    EXPECT_EQ(direct.colours, drawn.colours);
    EXPECT_EQ(direct.cursor.column, drawn.cursor.column);
    EXPECT_EQ(direct.cursor.row, drawn.cursor.row);
    EXPECT_EQ(direct.attributes, drawn.attributes);
  }
}

TEST(AnsiDrawer, PositionsAreInTheWindowOfALongerBuffer) {
  // A window showing rows 100 to 124 of the buffer.
  struct ScrolledScreen : GridScreen {
    // Reports and moves a cursor of its own, since rows from 100 on lie outside the 25 rows of the
    // grid. For the same reason the test draws sequences that move the cursor and no text.
    State Now() override { return {kColumns, 100, kRows, moved, attributes}; }
    void MoveCursor(CellPosition to) override { moved = to; }
    CellPosition moved{3, 110};
  } screen;
  AnsiDrawer drawer(kOwnColours);
  // Row 110 is saved as 10 below the window's top; then row 2 of the window is buffer row 101.
  drawer.Draw(screen, "\x1b[s\x1b[2;4H");
  EXPECT_EQ(screen.moved.column, 3);
  EXPECT_EQ(screen.moved.row, 101);
  // The saved place outlasts the call that saved it: 100 + 10 is row 110 again.
  drawer.Draw(screen, "\x1b[u");
  EXPECT_EQ(screen.moved.row, 110);
}

TEST(AnsiDrawer, ErasingTheEchoCrossesRowStarts) {
  struct EraseCase {
    const char* name;
    std::string typed;
    std::size_t count;
    // The rows expected afterwards, without their trailing blanks.
    std::string firstRow, secondRow;
    CellPosition cursor;
  };
  const std::string a78(78, 'A');
  // The second case types 85 characters, 80 in the first row and 5 in the second; taking back 10
  // leaves 75. The third fills the row exactly, so the cursor has wrapped to cell 80, and taking
  // back one must blank the C in column 79. The last asks for 9 with 3 typed and stops at cell 0.
  const std::vector<EraseCase> cases = {
      {"within a row", "ABCDE", 2, "ABC", "", {3, 0}},
      {"back over a wrapped row", a78 + "BCDEFGH", 10, std::string(75, 'A'), "", {75, 0}},
      {"just the wrap: the cursor at a row's start", a78 + "BC", 1, a78 + "B", "", {79, 0}},
      {"no further than the buffer's start", "ABC", 9, "", "", {0, 0}},
  };
  for (const EraseCase& c : cases) {
    SCOPED_TRACE(c.name);
    GridScreen screen;
    // Written straight to the screen, as EraseBehind is static and looks at nothing but the cursor
    // and the width.
    screen.Write(c.typed);
    AnsiDrawer::EraseBehind(screen, c.count);
    // Padded to the full width, so that any character left behind in the erased cells fails the
    // comparison.
    EXPECT_EQ(screen.characters[0], c.firstRow + std::string(kColumns - c.firstRow.size(), ' '));
    EXPECT_EQ(screen.characters[1], c.secondRow + std::string(kColumns - c.secondRow.size(), ' '));
    EXPECT_EQ(screen.cursor.column, c.cursor.column);
    EXPECT_EQ(screen.cursor.row, c.cursor.row);
  }
}

}  // namespace
