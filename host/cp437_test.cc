#include "host/cp437.h"

#include <gtest/gtest.h>

TEST(Cp437, BoxAndBlockCharactersBecomeUtf8) {
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB \xDB\xDC\xDF\xFE"), "╔═╗ █▄▀■");
  EXPECT_EQ(Cp437ToUtf8("\x82t\x82"), "été");
  // Control bytes, escape sequences included, pass unchanged.
  EXPECT_EQ(Cp437ToUtf8("\x1b[0m\x10\r\n"), "\x1b[0m\x10\r\n");
}

TEST(Cp437, EveryUpperHalfCharacterComesBack) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    std::string utf8 = Cp437ToUtf8(std::string(1, static_cast<char>(byte)));
    // Decode the one character again.
    char32_t code = 0;
    auto lead = static_cast<unsigned char>(utf8[0]);
    if (utf8.size() == 2) {
      code = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[1]) & 0x3Fu);
    } else {
      ASSERT_EQ(utf8.size(), 3u);
      code = ((lead & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[1]) & 0x3Fu) << 6) |
             (static_cast<unsigned char>(utf8[2]) & 0x3Fu);
    }
    EXPECT_EQ(Cp437FromCodePoint(code), byte);
    // The Windows console's code point, with no UTF-8 in between, is the same.
    EXPECT_EQ(Cp437CodePoint(static_cast<char>(byte)), code);
  }
  EXPECT_EQ(Cp437FromCodePoint(U'€'), -1);
  EXPECT_EQ(Cp437CodePoint('\x1b'), u'\x1b');
  EXPECT_EQ(Cp437CodePoint('A'), u'A');
}
