/*
 * Checks the text and date routines against literal results: LeftPart and RightAlign at and around
 * their length limits, then FormatDate through a table of cases and with orders outside 1 to 6.
 * Each FormatDate result starts as "unchanged", which shows whether the routine assigned it.
 */
#include "support/textdate.h"

#include <gtest/gtest.h>

#include <string>

TEST(TextRoutines, LeftPartAndRightAlign) {
  EXPECT_EQ(LeftPart("03/14/62", 5).View(), "03/14");
  EXPECT_EQ(LeftPart("3", 2).View(), "3");
  EXPECT_EQ(LeftPart("03/14/62", 0).View(), "");
  // LeftPart must turn away a negative n before its cast to size_t: -1 would become the largest
  // size and substr would return the whole text.
  EXPECT_EQ(LeftPart("03/14/62", -1).View(), "");

  EXPECT_EQ(RightAlign("Ann Smith", 20, ' ').View(), std::string(11, ' ') + "Ann Smith");
  EXPECT_EQ(RightAlign("", 20, ' ').View(), std::string(20, ' '));
  EXPECT_EQ(RightAlign("abcdefghijklmnopqrst", 20, ' ').View(), "abcdefghijklmnopqrst");
  EXPECT_EQ(RightAlign("abcdefghijklmnopqrstuvwxy", 20, ' ').View(), "abcdefghijklmnopqrst");
  EXPECT_EQ(RightAlign("7", 3, '0').View(), "007");
}

TEST(FormatDate, RendersEveryOrder) {
  const struct {
    int day, month, year;
    bool zeros, shortYear;
    char separator;
    int order;
    const char* expected;
  } cases[] = {
      {6, 3, 1995, true, false, '-', 1, "03-06-1995"},
      {6, 3, 1995, false, false, '-', 1, "3-6-1995"},
      {6, 3, 1995, true, true, '/', 3, "95/03/06"},
      {31, 12, 1999, true, false, '-', 1, "12-31-1999"},
      {6, 3, 1995, true, false, '.', 2, "06.03.1995"},
      {6, 3, 1995, true, false, '.', 4, "1995.06.03"},
      {6, 3, 1995, true, false, '.', 5, "06.1995.03"},
      {6, 3, 1995, true, true, '.', 6, "03.95.06"},
      {10, 11, 2000, true, false, '/', 1, "11/10/2000"},  // no padding from 10 up
      {6, 3, 995, true, true, '-', 1, "03-06-995"},       // a short year stays whole
      {6, 3, 12345, false, false, '-', 1, "3-6-1234"},    // the year keeps four characters
      {123, 3, 1995, false, false, '-', 1, "3-12-1995"},  // the day keeps two
  };
  for (const auto& c : cases) {
    ShortString<> result("unchanged");
    // Table values must stay within 16 bits, at most 32767, or these casts would change them
    // before FormatDate sees them.
    FormatDate(static_cast<std::int16_t>(c.day), static_cast<std::int16_t>(c.month),
               static_cast<std::int16_t>(c.year), result, c.zeros, c.shortYear, c.separator,
               c.order);
    EXPECT_EQ(result.View(), c.expected) << c.day << "/" << c.month << "/" << c.year;
  }
}

TEST(FormatDate, OtherOrdersLeaveTheResultAlone) {
  // 0 and 7 lie just outside the valid range; all three values reach the switch's default, which
  // assigns nothing.
  for (int order : {0, 7, -1}) {
    ShortString<> result("unchanged");
    FormatDate(6, 3, 1995, result, true, false, '-', order);
    EXPECT_EQ(result.View(), "unchanged");
  }
}
