#include "app/bulletin.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "app/config.h"
#include "support/console.h"
#include "support/files.h"
#include "support/joined.h"
#include "support/textdate.h"

std::uint16_t ScreenLines = 0;
bool AnyEntry = false;

// Bold yellow; the bold stays on so that the box's closing border after it
// is drawn dark grey, like the rest of the box.
constexpr std::string_view ColourCredit = "\x1b[1;33mHappy birthday, all!";
constexpr std::string_view PlainCredit = "Happy birthday, all!";

namespace {

TextFile ColourBulletin;
TextFile PlainBulletin;

// The board software's codes: a lead-in before the screen, and a page marker
// that pauses the caller's display.
constexpr std::string_view LeadInLine = "\x05\x0C\x02\x03";
constexpr std::string_view PageMarker = "\x10";
// An entry's name is right-aligned in this many columns.
constexpr std::uint8_t kNameColumns = 20;

// Box-drawing characters of code page 437.
constexpr char kDouble = '\xCD';  // the horizontal double line
constexpr std::size_t kWidest = 74;
constexpr std::array<char, kWidest> kDoubles = [] {
  std::array<char, kWidest> line{};
  line.fill(kDouble);
  return line;
}();
constexpr std::array<char, kWidest> kBlanks = [] {
  std::array<char, kWidest> line{};
  line.fill(' ');
  return line;
}();
// `count` (at most kWidest) double lines, or blanks.
constexpr std::string_view DoubleLine(std::size_t count) {
  return {kDoubles.data(), count};
}
constexpr std::string_view Blanks(std::size_t count) {
  return {kBlanks.data(), count};
}
constexpr std::string_view kLineEnd = "\r\n";

// The colour header, put together when the program is compiled: it is the
// same on every run.
// clang-format off
constexpr std::string_view kColourHeaderPieces[] = {
    LeadInLine, kLineEnd,
    "\x1b[40m\x1b[2J\x1b[2;1H\x1b[3;1H\x1b[0;1;30m\xC9", DoubleLine(26), "\x1b[s", kLineEnd,
    "\x1b[u", DoubleLine(48), "\xBB        ", kLineEnd,
    "\x1b[4;1H\xBA  \x1b[0;35mBrenix's Spitfire Birthday Bulletin \x1b[36m\x1b[s", kLineEnd,
    "\x1b[uv1.2\x1b[12C", ColourCredit, "\x1b[s  ", kLineEnd,
    "\x1b[u\x1b[30m\xBA\x1b[5;1H\xC8", DoubleLine(41), "\x1b[s", kLineEnd,
    "\x1b[u", DoubleLine(33), "\xBC\x1b[6;1H\x1b[14C\x1b[0;31mTh\x1b[s", kLineEnd,
    "\x1b[ue following users have a birthday this month\x1b[7;1H \x1b[s   ", kLineEnd,
    "\x1b[u\x1b[1;30m", DoubleLine(47), "\x1b[s", kLineEnd,
    "\x1b[u", DoubleLine(27), kLineEnd,
};
// clang-format on
constexpr auto kColourHeader = JoinedText<kColourHeaderPieces>();

// What an entry line holds before its date: `start`, the name's columns
// (blank here) and `middle`, put together once, so that each entry copies
// them in one piece.
template <std::size_t StartBytes, std::size_t MiddleBytes>
struct EntryLead {
  static constexpr std::size_t kStart = StartBytes - 1;  // without the closing NUL
  static constexpr std::size_t kBytes = kStart + kNameColumns + MiddleBytes - 1;
  char bytes[kBytes];
  constexpr EntryLead(const char (&start)[StartBytes], const char (&middle)[MiddleBytes])
      : bytes() {
    std::size_t at = 0;
    for (std::size_t i = 0; i < kStart; ++i) bytes[at++] = start[i];
    for (std::size_t i = 0; i < kNameColumns; ++i) bytes[at++] = ' ';
    for (std::size_t i = 0; i + 1 < MiddleBytes; ++i) bytes[at++] = middle[i];
  }
};
constexpr EntryLead kColourLead("           \x1b[0;36m  ",
                                "\x1b[0;32m - \x1b[0;34mWas born on \x1b[0;34m");
constexpr EntryLead kPlainLead("            ", " - Was born on ");

// Copies `text` to `out` with every control byte shown as '?'; returns the
// end of what it put there.
char* PutShown(char* out, std::string_view text) {
  for (char c : text) *out++ = ShownByte(c);
  return out;
}

// An entry's line: the lead with the name in its columns, the date and CR
// LF, put together in place in the file's buffer. On a big board this runs
// for every tenth user or so: the lead and the name are copied whole, with
// sizes known here, and a short date as 8 bytes at once, of which only its
// own count.
template <typename Lead>
void WriteEntryLine(TextFile& file, const Lead& lead, const char (&name)[kNameColumns],
                    std::string_view date) {
  constexpr std::size_t kShortDate = 8;
  char* const line = TextRoom(file, Lead::kBytes + std::max(date.size(), kShortDate) + 2);
  std::memcpy(line, lead.bytes, Lead::kBytes);
  std::memcpy(line + Lead::kStart, name, kNameColumns);
  char* out = line + Lead::kBytes;
  if (date.size() <= kShortDate) {
    std::memcpy(out, date.data(), kShortDate);
  } else {
    std::memcpy(out, date.data(), date.size());
  }
  out += date.size();
  *out++ = '\r';
  *out++ = '\n';
  // The next entries' lines are asked for now: by the time they come, the
  // reads in between have pushed them out of the cache, and each entry's
  // first store would wait for its line (measured: 1-3% of a run).
  const char* const end = file.buffer.data() + file.buffer.size();
  if (end - out > 128) {
    __builtin_prefetch(out + 64, 1);
    __builtin_prefetch(out + 128, 1);
  }
  TextWritten(file, static_cast<std::size_t>(out - line));
}

// The plain header, likewise.
// clang-format off
constexpr std::string_view kPlainHeaderPieces[] = {
    " ", kLineEnd,
    LeadInLine, kLineEnd,
    "\xC9", DoubleLine(74), "\xBB", kLineEnd,
    "\xBA  Brenix's Spitfire Birthday Bulletin v1.2", Blanks(12), PlainCredit, "\xBA", kLineEnd,
    "\xC8", DoubleLine(74), "\xBC", kLineEnd,
    Blanks(14), "The following users have a birthday this month", Blanks(16), kLineEnd,
    " ", DoubleLine(74), " ", kLineEnd,
    " ", kLineEnd,
};
// clang-format on
constexpr auto kPlainHeader = JoinedText<kPlainHeaderPieces>();

}  // namespace

void OpenBulletins() {
  // Paths are built in full, never cut to a string's capacity.
  const std::string base(Configuration.ScreenBase.View());
  CreateTextFile(ColourBulletin, base + ".clr");
  WriteText(ColourBulletin, JoinedView(kColourHeader));
  CreateTextFile(PlainBulletin, base + ".bbs");
  WriteText(PlainBulletin, JoinedView(kPlainHeader));
  ScreenLines = 6;
  AnyEntry = false;
}

void AddUserEntry(std::string_view userName, std::string_view shownDate) {
  // The name right-aligned in its columns, cut to their width.
  char name[kNameColumns];
  const std::size_t shown = std::min<std::size_t>(userName.size(), kNameColumns);
  std::memset(name, ' ', kNameColumns - shown);
  PutShown(name + kNameColumns - shown, userName.substr(0, shown));
  // The date shown, with room to copy it 8 bytes at once.
  char date[ShortString<>::capacity + 8];
  shownDate = shownDate.substr(0, ShortString<>::capacity);
  PutShown(date, shownDate);
  const std::string_view dateShown(date, shownDate.size());
  WriteEntryLine(ColourBulletin, kColourLead, name, dateShown);
  WriteEntryLine(PlainBulletin, kPlainLead, name, dateShown);
  ++ScreenLines;
  AnyEntry = true;
  if (ScreenLines == 23) {
    WriteLine(ColourBulletin, PageMarker);
    WriteLine(PlainBulletin, PageMarker);
    ScreenLines = 1;
  }
}

void AddEntry(const ShortString<>& userName, const ShortString<>& shownDate) {
  AddUserEntry(userName.View(), shownDate.View());
}

void FinishBulletins() {
  if (!AnyEntry) {
    ConsoleWriteLine("saying no bdays");
    WriteLine(ColourBulletin,
              "\x1b[0;36m              There were no users with birthdays this month!  ");
    WriteLine(PlainBulletin, "               There were no users with birthdays this month! ");
  }
  WriteLine(ColourBulletin, " ");
  WriteLine(ColourBulletin, "\x1b[0m\x1b[255D");
  WriteLine(ColourBulletin, PageMarker);
  CloseTextFile(ColourBulletin);
  WriteLine(PlainBulletin, " ");
  WriteLine(PlainBulletin, PageMarker);
  CloseTextFile(PlainBulletin);
  // Only now, with both complete, do they replace the screens callers see.
  TextFile* const both[] = {&ColourBulletin, &PlainBulletin};
  CommitTextFiles(both);
}
