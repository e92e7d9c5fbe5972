// Turns keyboard bytes into named keys for the line editor. Input is UTF-8;
// characters are handed on as CP437 bytes.
#pragma once

#include <cstddef>
#include <type_traits>

inline constexpr std::size_t kMaxConsoleLine = 126;

enum class KeyName {
  kCharacter,   // a printable CP437 character, in Key::character
  kBackspace,   // 0x08 or 0x7F
  kEscape,      // a bare Esc: clears the line
  kEnter,       // CR, LF, or CR LF taken together
  kBreak,       // Ctrl-C, 0x03
  kEndOfInput,  // the input ended
  kIgnored,     // a cursor-key sequence, a control byte, or a character CP437 lacks
};

struct Key {
  KeyName name;
  char character = 0;
};

class KeyDecoder {
 public:
  // Reads a byte: 0-255, -1 at the end of input, or -2 when no byte came in
  // time. `afterEscape` asks for a short wait, used to tell a bare Esc from
  // the start of a key sequence. It refers to any callable `int(bool)` (a
  // lambda, say) without copying it, so it must not outlive that callable.
  class ByteSource {
   public:
    template <typename Read>
    requires(!std::is_same_v<std::remove_cvref_t<Read>, ByteSource>)
        ByteSource(const Read& read)  // NOLINT: converts from any callable on purpose
        : callable_(&read), call_([](const void* callable, bool afterEscape) -> int {
            return (*static_cast<const Read*>(callable))(afterEscape);
          }) {}
    int operator()(bool afterEscape) const { return call_(callable_, afterEscape); }

   private:
    const void* callable_;
    int (*call_)(const void* callable, bool afterEscape);
  };

  // Decodes the next key.
  Key Next(const ByteSource& read);

 private:
  int Read(const ByteSource& read, bool afterEscape);
  Key DecodeUtf8(const ByteSource& read, int lead);

  int pushedBack_ = -3;  // a byte read too far, or -3 for none
  bool lastWasCr_ = false;
};
