/*
 * Checks that ShortString cuts text to its capacity when built, appended to or converted between
 * sizes, compares byte for byte, and keeps zero and high bytes.
 */
#include "support/short_string.h"

#include <gtest/gtest.h>

#include <string>

TEST(ShortString, KeepsOnlyTheLeadingCharactersThatFit) {
  ShortString<4> year("19950");
  EXPECT_EQ(year.View(), "1995");

  ShortString<2> day("3");
  // One byte of room is left after "3", so min(2, 2 - 1) copies the '1' and drops the '4'.
  day.Append("14");
  EXPECT_EQ(day.View(), "31");

  ShortString<> full(std::string(300, 'x'));
  EXPECT_EQ(full.Length(), 255u);
  EXPECT_EQ((full + "more").Length(), 255u);

  ShortString<9> narrowed(ShortString<>("Wednesdays"));
  EXPECT_EQ(narrowed.View(), "Wednesday");

  ShortString<5> padded("ab");
  padded.Append(7, '.');
  EXPECT_EQ(padded.View(), "ab...");

  ShortString<4> mapped("a");
  mapped.AppendEach("bcdef", [](char c) { return static_cast<char>(c - 32); });
  EXPECT_EQ(mapped.View(), "aBCD");
}

TEST(ShortString, ComparesExactly) {
  EXPECT_EQ(ShortString<2>("03"), ShortString<>("03"));
  EXPECT_FALSE(ShortString<>("03") == ShortString<>("3"));
  EXPECT_FALSE(ShortString<>("ab") == ShortString<>("AB"));
  EXPECT_FALSE(ShortString<>("03") == ShortString<>("03 "));
}

TEST(ShortString, HoldsAnyByte) {
  // The explicit length 3 carries the zero byte in; a bare literal would be measured only up to
  // it.
  ShortString<> bytes(std::string("a\0\xFF", 3));
  EXPECT_EQ(bytes.Length(), 3u);
  EXPECT_EQ(bytes[2], '\xFF');
}
