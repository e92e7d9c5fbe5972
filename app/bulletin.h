// The two bulletin screens, written side by side and line for line:
// ScreenBase.clr in ANSI colour and ScreenBase.bbs in plain CP437 text.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/short_string.h"

// Lines on the current screen page; a page marker follows every 23rd.
extern std::uint16_t ScreenLines;
// True once any user has been listed.
extern bool AnyEntry;

// The title row's right-hand text, exactly 20 screen columns.
extern const std::string_view ColourCredit;
extern const std::string_view PlainCredit;

// Creates both files and writes their headers.
void OpenBulletins();

// A byte as the bulletins show it: a control byte (below 0x20, and 0x7F)
// would send codes to every caller's screen, so it is shown as '?'.
inline char ShownByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F ? '?' : c;
}

// One line per file for a user born this month; inserts a page marker when
// the page is full. Control bytes in either field are shown as '?'.
void AddEntry(const ShortString<>& userName, const ShortString<>& shownDate);
// The same for fields as stored: the name (its first 255 characters) and
// the date with every control byte shown as '?', one for one.
void AddUserEntry(std::string_view userName, std::string_view shownDate);

// The no-birthdays notice when nobody was listed, the footers; closes both
// files and only then puts them in place of the old ones.
void FinishBulletins();
