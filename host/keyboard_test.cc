#include "host/keyboard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Decodes a byte stream into a readable list of keys: printable characters
// as themselves (CP437 as \xNN), the others by name in angle brackets.
std::string Decode(const std::string& input,
                   KeyDecoder::Input encoding = KeyDecoder::Input::kUtf8) {
  std::size_t next = 0;
  KeyDecoder decoder(encoding);
  auto source = [&](bool afterEscape) -> int {
    if (next == input.size()) return afterEscape ? -2 : -1;  // a pause, then the end
    return static_cast<unsigned char>(input[next++]);
  };
  std::string keys;
  for (;;) {
    Key key = decoder.Next(source);
    switch (key.name) {
      case KeyName::kCharacter:
        if (static_cast<unsigned char>(key.character) >= 0x80) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(key.character));
          keys += hex;
        } else {
          keys += key.character;
        }
        break;
      case KeyName::kBackspace:
        keys += "<bs>";
        break;
      case KeyName::kEscape:
        keys += "<esc>";
        break;
      case KeyName::kEnter:
        keys += "<enter>";
        break;
      case KeyName::kBreak:
        keys += "<break>";
        break;
      case KeyName::kIgnored:
        keys += "<ignored>";
        break;
      case KeyName::kEndOfInput:
        return keys + "<end>";
    }
  }
}

}  // namespace

TEST(KeyDecoder, NamesEveryKind) {
  const struct {
    std::string input;
    std::string keys;
  } cases[] = {
      {"ab\r", "ab<enter><end>"},
      {"a\nb\r\nc\n\r", "a<enter>b<enter>c<enter><enter><end>"},  // CR LF is one Enter
      {"\r\n\r\n", "<enter><enter><end>"},
      {"x\x08y\x7F", "x<bs>y<bs><end>"},
      {"\x03", "<break><end>"},
      {"ab\x1b", "ab<esc><end>"},                                     // a bare Esc at the end
      {"a\033b", "a<esc>b<end>"},                                     // Esc then a letter
      {"\x1b[A\x1b[1;5C\x1bOP", "<ignored><ignored><ignored><end>"},  // cursor and F1 keys
      {"\x1b\x1b[D", "<esc><ignored><end>"},
      {"\x1b[[A\x1b[[E", "<ignored><ignored><end>"},  // F1 and F5 on the Linux console
      {"caf\xC3\xA9", "caf\\x82<end>"},               // é is CP437 0x82
      {"\xE2\x95\x90", "\\xCD<end>"},                 // ═
      {"\xE2\x82\xAC", "<ignored><end>"},             // € has no CP437 form
      {"\xFF\x01\t", "\\xFF<ignored><ignored><end>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.input), c.keys) << c.input;
}

// Bytes that start no valid UTF-8 character are CP437 letters, as in answers
// saved on a DOS board; the bytes after them count on their own.
TEST(KeyDecoder, TakesWhatIsNotUtf8AsCp437) {
  const struct {
    std::string input;
    std::string keys;
  } cases[] = {
      {"Caf\x82\r", "Caf\\x82<enter><end>"},     // é
      {"\x8E\x99\x9A", "\\x8E\\x99\\x9A<end>"},  // Ä Ö Ü
      {"\303a", "\\xC3a<end>"},                  // a lead byte, then a letter
      {"\xE2\x94"
       "A",
       "\\xE2\\x94A<end>"},                                        // cut off after two bytes
      {"\xC0\xAF\xED\xA0\x80", "\\xC0\\xAF\\xED\\xA0\\x80<end>"},  // overlong, surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80<end>"},           // past U+10FFFF
      {"\xC3", "\\xC3<end>"},                                      // the input ends inside one
      {"\xC3\xA9\x82", "\\x82\\x82<end>"},                         // UTF-8 é, then CP437 é
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.input), c.keys) << c.input;
}

// DOS keyboards and files are CP437 byte for byte.
TEST(KeyDecoder, Cp437InputPassesEveryByte) {
  EXPECT_EQ(Decode("Caf\x82\xC3\xA9\x8E\r", KeyDecoder::Input::kCp437),
            "Caf\\x82\\xC3\\xA9\\x8E<enter><end>");
  EXPECT_EQ(Decode("\x1b[A\x08\x03", KeyDecoder::Input::kCp437), "<ignored><bs><break><end>");
}
