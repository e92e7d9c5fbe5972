#include "support/textdate.h"

#include <charconv>
#include <string>

#include "support/console.h"

namespace {

// The decimal digits of `number`, as many of the leading ones as fit: what
// std::to_string gives, without a string in between.
template <std::size_t Capacity>
ShortString<Capacity> Digits(int number) {
  char text[12];
  const char* const end = std::to_chars(text, text + sizeof text, number).ptr;
  return ShortString<Capacity>(std::string_view(text, static_cast<std::size_t>(end - text)));
}

// "0" followed by the text, kept to two characters.
ShortString<2> ZeroFirst(const ShortString<2>& text) {
  ShortString<2> padded("0");
  padded.Append(text.View());
  return padded;
}

}  // namespace

ShortString<> LeftPart(const ShortString<>& s, int n) {
  if (n <= 0) return {};
  return ShortString<>(s.View().substr(0, static_cast<std::size_t>(n)));
}

ShortString<> RightAlign(const ShortString<>& s, std::uint8_t width, char fill) {
  // One result on every path, so that it is built in the caller's place: a
  // copy moves all 256 bytes.
  ShortString<> result;
  if (s.Length() < width) result.Append(width - s.Length(), fill);
  result.Append(s.View().substr(0, width));
  return result;
}

void FormatDate(std::int16_t day, std::int16_t month, std::int16_t year, ShortString<>& result,
                bool leadingZeros, bool shortYear, char separator, int order) {
  ShortString<2> d = Digits<2>(day);
  ShortString<2> m = Digits<2>(month);
  ShortString<4> y = Digits<4>(year);
  if (leadingZeros) {
    if (day < 10) d = ZeroFirst(d);
    if (month < 10) m = ZeroFirst(m);
  }
  if (shortYear && y.Length() >= 4) y = ShortString<4>(y.View().substr(2, 2));

  auto join = [separator](std::string_view a, std::string_view b, std::string_view c) {
    ShortString<> joined(a);
    joined.Append(separator);
    joined.Append(b);
    joined.Append(separator);
    joined.Append(c);
    return joined;
  };
  switch (order) {
    case 1:
      result = join(m.View(), d.View(), y.View());
      break;
    case 2:
      result = join(d.View(), m.View(), y.View());
      break;
    case 3:
      result = join(y.View(), m.View(), d.View());
      break;
    case 4:
      result = join(y.View(), d.View(), m.View());
      break;
    case 5:
      result = join(d.View(), y.View(), m.View());
      break;
    case 6:
      result = join(m.View(), y.View(), d.View());
      break;
    default:
      break;
  }
}

ShortString<> TodayString() {
  SystemDate today = ReadSystemDate();
  ShortString<> result;
  FormatDate(static_cast<std::int16_t>(today.Day), static_cast<std::int16_t>(today.Month),
             static_cast<std::int16_t>(today.Year), result, true, false, '-', 1);
  return result;
}
