// Turns keyboard bytes into named keys for the line editor. Characters are
// handed on as CP437 bytes. Input is either CP437 byte for byte (DOS) or
// UTF-8, in which a byte that starts no valid UTF-8 character is taken as the
// CP437 character it is, as in a file that came from a DOS board.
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
  enum class Input { kUtf8, kCp437 };
  explicit KeyDecoder(Input input = Input::kUtf8) : input_(input) {}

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
  void PushBack(int byte);
  Key DecodeUtf8(const ByteSource& read, int lead);

  Input input_;
  int pushedBack_[4] = {};  // bytes read too far, the next one last
  int pushedCount_ = 0;
  bool lastWasCr_ = false;
};
