#include "host/keyboard.h"

#include "host/cp437.h"

namespace {
constexpr int kTimedOut = -2;
constexpr int kEnd = -1;
}  // namespace

int KeyDecoder::Read(const ByteSource& read, bool afterEscape) {
  if (pushedCount_ > 0) return pushedBack_[--pushedCount_];
  return read(afterEscape);
}

// Bytes go back in the reverse order of reading: the last pushed is read first.
void KeyDecoder::PushBack(int byte) {
  if (byte != kTimedOut && pushedCount_ < 4) pushedBack_[pushedCount_++] = byte;
}

Key KeyDecoder::Next(const ByteSource& read) {
  for (;;) {
    int byte = Read(read, false);
    // CR LF is one Enter, not an Enter and an empty line.
    if (byte == '\n' && lastWasCr_) {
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
          return {next == kEnd ? KeyName::kEndOfInput : KeyName::kIgnored};
        }
        if (next == 'O') {
          next = Read(read, true);
          return {next == kEnd ? KeyName::kEndOfInput : KeyName::kIgnored};
        }
        PushBack(next);
        return {KeyName::kEscape};
      }
      default:
        if (byte >= 0x20 && byte < 0x7F) return {KeyName::kCharacter, static_cast<char>(byte)};
        if (byte >= 0x80 && input_ == Input::kCp437) {
          return {KeyName::kCharacter, static_cast<char>(byte)};
        }
        if (byte >= 0x80) return DecodeUtf8(read, byte);
        return {KeyName::kIgnored};
    }
  }
}

// A valid UTF-8 character becomes its CP437 byte, or is ignored when the code
// page lacks it. A byte that starts none (a lone CP437 letter such as 0x82,
// é) is that letter; the bytes after it are read again on their own.
Key KeyDecoder::DecodeUtf8(const ByteSource& read, int lead) {
  int more = 0;
  char32_t code = 0;
  int low = 0x80;   // the range of the byte after the lead, which rules out
  int high = 0xBF;  // overlong forms, surrogates and code points past U+10FFFF
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    code = static_cast<char32_t>(lead & 0x1F);
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    code = static_cast<char32_t>(lead & 0x0F);
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    code = static_cast<char32_t>(lead & 0x07);
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  int taken[3] = {};
  for (int i = 0; i < more; ++i) {
    const int byte = Read(read, false);
    if (byte < low || byte > high) {
      PushBack(byte);
      for (int j = i; j-- > 0;) PushBack(taken[j]);
      more = 0;
      break;
    }
    taken[i] = byte;
    code = (code << 6) | static_cast<char32_t>(byte & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  if (more == 0) return {KeyName::kCharacter, static_cast<char>(lead)};
  const int cp437 = Cp437FromCodePoint(code);
  if (cp437 < 0x80) return {KeyName::kIgnored};
  return {KeyName::kCharacter, static_cast<char>(cp437)};
}
