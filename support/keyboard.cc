/*
 * Turns a stream of keyboard bytes into one key per call of Next. Next takes its bytes through
 * Read, which hands out a byte held back earlier before it asks the source, and leaves characters
 * from 0x80 up to DecodeUtf8. The held-back byte and the CR flag last between calls, so one
 * decoder must serve the whole input.
 */
#include "support/keyboard.h"

#include "support/cp437.h"

namespace {
// Must differ from the source's -1 and -2, since an end of input can be held back too.
constexpr int kNone = -3;
constexpr int kTimedOut = -2;
constexpr int kEnd = -1;
}  // namespace

int KeyDecoder::Read(const ByteSource& read, bool afterEscape) {
  if (pushedBack_ != kNone) {
    int byte = pushedBack_;
    pushedBack_ = kNone;
    return byte;
  }
  return read(afterEscape);
}

Key KeyDecoder::Next(const ByteSource& read) {
  for (;;) {
    int byte = Read(read, false);
    // CR LF is one Enter, not an Enter and an empty line.
    if (byte == '\n' && lastWasCr_) {
      // Only one LF belongs to the CR: CR LF LF is two Enters.
      lastWasCr_ = false;
      continue;
    }
    lastWasCr_ = byte == '\r';
    switch (byte) {
      case kEnd:
        return {KeyName::kEndOfInput};
      case '\r':
      case '\n':
        return {KeyName::kEnter};
      case 0x08:
      case 0x7F:
        return {KeyName::kBackspace};
      case 0x03:
        return {KeyName::kBreak};
      case 0x1B: {
        int next = Read(read, true);
        if (next == '[') {
          // Parameters and intermediates, up to the final byte. The Linux
          // console sends F1 to F5 as ESC [ [ A to ESC [ [ E.
          next = Read(read, true);
          if (next == '[') next = Read(read, true);
          while (next >= 0x20 && next < 0x40) next = Read(read, true);
          // A timeout or the end is negative and so also stops the loop above.
          return {next == kEnd ? KeyName::kEndOfInput : KeyName::kIgnored};
        }
        if (next == 'O') {
          next = Read(read, true);
          return {next == kEnd ? KeyName::kEndOfInput : KeyName::kIgnored};
        }
        // Esc then 'a' gives kEscape now and 'a' on the next call; an end of input is kept the
        // same way.
        if (next != kTimedOut) pushedBack_ = next;
        return {KeyName::kEscape};
      }
      default:
        if (byte >= 0x20 && byte < 0x7F) return {KeyName::kCharacter, static_cast<char>(byte)};
        if (byte >= 0x80) return DecodeUtf8(read, byte);
        return {KeyName::kIgnored};
    }
  }
}

Key KeyDecoder::DecodeUtf8(const ByteSource& read, int lead) {
  int more = 0;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    code = lead & 0x07;
  } else {
    return {KeyName::kIgnored};
  }
  for (int i = 0; i < more; ++i) {
    int byte = Read(read, false);
    if (byte < 0x80 || byte > 0xBF) {
      pushedBack_ = byte;  // not part of this character: decode it on its own
      return {KeyName::kIgnored};
    }
    // Each byte adds six bits: 0xC3 0xA9 gives 3 * 64 + 0x29 = 0xE9.
    code = (code << 6) | static_cast<char32_t>(byte & 0x3F);
  }
  int cp437 = Cp437FromCodePoint(code);
  // Keeps a multi-byte sequence from passing as ASCII or a control byte.
  if (cp437 < 0x80) return {KeyName::kIgnored};
  return {KeyName::kCharacter, static_cast<char>(cp437)};
}
