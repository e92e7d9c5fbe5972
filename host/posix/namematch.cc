/*
 * Keeps a running best match over the names offered, folding case by hand so the locale plays no
 * part.
 */
#include "host/posix/namematch.h"

namespace {

// Compares two names, ignoring the case of ASCII letters.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    if (lower(x) != lower(y)) return false;
  }
  return true;
}

}  // namespace

void NameMatch::Consider(std::string_view entry) {
  // An empty string sorts before every name, so without the empty test no first match would be
  // taken.
  if (SameNameIgnoringCase(entry, wanted) && (best.empty() || entry < best)) best = entry;
}
