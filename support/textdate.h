// Small routines on texts and dates.
#pragma once

#include <cstdint>

#include "support/short_string.h"

// The first n characters of s; all of s when it is shorter; empty when n <= 0.
ShortString<> LeftPart(const ShortString<>& s, int n);

// Exactly `width` characters: s preceded by fill characters, or the first
// `width` characters of s when it is longer.
ShortString<> RightAlign(const ShortString<>& s, std::uint8_t width, char fill);

// Renders a date with the parts joined by `separator` in the order given:
// 1 M-D-Y, 2 D-M-Y, 3 Y-M-D, 4 Y-D-M, 5 D-Y-M, 6 M-Y-D. Day and month are
// kept to two characters and the year to four; LeadingZeros pads day and month
// below 10 with a zero, ShortYear keeps the last two digits of a four-digit
// year. Any other order leaves `result` as it was.
void FormatDate(std::int16_t day, std::int16_t month, std::int16_t year, ShortString<>& result,
                bool leadingZeros, bool shortYear, char separator, int order);

// Today as MM-DD-YYYY (03-06-1995 on 6 March 1995).
ShortString<> TodayString();
