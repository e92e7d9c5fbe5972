// Text put together when the program is compiled, from constant pieces. What
// a run writes the same way every time (the banner, the bulletins' headers)
// then goes out as one block, copied once, instead of a call and a copy for
// each piece: on DOS that work is a measurable part of every run.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The pieces of `Pieces` (an array of std::string_view with static storage)
// one after another; with `kLineEach`, each followed by a line end (CR LF).
template <const auto& Pieces, bool kLineEach = false>
constexpr auto JoinedText() {
  constexpr std::size_t kSize = [] {
    std::size_t size = 0;
    for (std::string_view piece : Pieces) size += piece.size() + (kLineEach ? 2 : 0);
    return size;
  }();
  std::array<char, kSize> text{};
  std::size_t at = 0;
  for (std::string_view piece : Pieces) {
    for (char c : piece) text[at++] = c;
    if (kLineEach) {
      text[at++] = '\r';
      text[at++] = '\n';
    }
  }
  return text;
}

// The joined text as a view.
template <std::size_t kSize>
constexpr std::string_view JoinedView(const std::array<char, kSize>& text) {
  return {text.data(), kSize};
}
