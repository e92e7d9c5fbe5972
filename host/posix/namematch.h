// Matching file names in any letter case, as DOS names match: ASCII letters
// only, every other byte exactly.
#pragma once

#include <string>
#include <string_view>

// Picks, among the entries of a directory offered one by one, the one that
// matches `wanted` in any letter case. Among several the first by byte order
// wins, so that the choice does not depend on the directory's order.
struct NameMatch {
  std::string wanted;
  std::string best;  // empty while nothing matched

  void Consider(std::string_view entry);
};
