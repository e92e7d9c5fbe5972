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

// One line per file for a user born this month; inserts a page marker when
// the page is full.
void AddEntry(const ShortString<>& userName, const ShortString<>& shownDate);

// The no-birthdays notice when nobody was listed, the footers; closes both
// files and only then puts them in place of the old ones.
void FinishBulletins();
