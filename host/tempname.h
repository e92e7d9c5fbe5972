// The temporary names of uncommitted files, ".<name>.XXXXXX" beside their
// target, where a host gives them such names (POSIX where the file system
// lacks unnamed files, Windows): one scheme and one alphabet for both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

inline constexpr std::size_t kRandomLetters = 6;
inline constexpr char kTemporaryLetters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// ".<kept>." and kRandomLetters letters drawn from `random`.
inline std::string TemporaryName(std::string_view kept, std::uint64_t random) {
  constexpr std::uint64_t kCount = sizeof kTemporaryLetters - 1;
  // Put together by appending: GCC 12 takes a chain of + here for an
  // overlapping copy (-Wrestrict).
  std::string name;
  name.reserve(kept.size() + 2 + kRandomLetters);
  name.append(1, '.').append(kept).append(1, '.');
  for (std::size_t i = 0; i < kRandomLetters; ++i) {
    name += kTemporaryLetters[random % kCount];
    random /= kCount;
  }
  return name;
}

// Whether `entry` has the shape of a temporary name whose kept part is
// `keptLength` characters long: a dot, the kept part, a dot and the letters.
// The caller compares the kept part itself, as its file system does.
template <typename Char>
bool HasTemporaryShape(std::basic_string_view<Char> entry, std::size_t keptLength) {
  if (entry.size() != keptLength + 2 + kRandomLetters || entry[0] != Char('.') ||
      entry[keptLength + 1] != Char('.')) {
    return false;
  }
  for (Char c : entry.substr(keptLength + 2)) {
    if (!((c >= Char('A') && c <= Char('Z')) || (c >= Char('a') && c <= Char('z')) ||
          (c >= Char('0') && c <= Char('9')))) {
      return false;
    }
  }
  return true;
}

}  // namespace host
