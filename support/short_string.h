// A length-limited byte string with the old Pascal string rules: it never
// holds more than its capacity, and an assignment or concatenation that would
// overflow keeps only the leading characters that fit. Bytes are code page 437.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

template <std::size_t Capacity = 255>
class ShortString {
  static_assert(Capacity >= 1 && Capacity <= 255, "a length byte counts at most 255");

 public:
  constexpr ShortString() = default;
  constexpr ShortString(std::string_view text) { Assign(text); }  // NOLINT: truncating on purpose
  ShortString(const std::string& text) : ShortString(std::string_view(text)) {}     // NOLINT
  constexpr ShortString(const char* text) : ShortString(std::string_view(text)) {}  // NOLINT
  template <std::size_t Other>
  constexpr ShortString(const ShortString<Other>& other)  // NOLINT: truncating on purpose
      : ShortString(other.View()) {}

  // Replaces the contents with the leading characters of `text` that fit.
  constexpr void Assign(std::string_view text) {
    length_ = 0;
    Append(text);
  }

  // Appends as much of `text` as fits; the rest is dropped.
  constexpr void Append(std::string_view text) {
    const std::size_t count = std::min(text.size(), Capacity - length_);
    std::copy_n(text.data(), count, bytes_.data() + length_);
    length_ = static_cast<std::uint8_t>(length_ + count);
  }
  constexpr void Append(char c) { Append(std::string_view(&c, 1)); }
  // Appends `count` copies of `c`, as many as fit.
  constexpr void Append(std::size_t count, char c) {
    count = std::min(count, Capacity - length_);
    std::fill_n(bytes_.data() + length_, count, c);
    length_ = static_cast<std::uint8_t>(length_ + count);
  }
  // Appends as much of `text` as fits, each byte as `map` gives it.
  template <typename Map>
  constexpr void AppendEach(std::string_view text, Map map) {
    const std::size_t count = std::min(text.size(), Capacity - length_);
    std::transform(text.data(), text.data() + count, bytes_.data() + length_, map);
    length_ = static_cast<std::uint8_t>(length_ + count);
  }

  constexpr std::size_t Length() const { return length_; }
  constexpr bool Empty() const { return length_ == 0; }
  constexpr std::string_view View() const { return {bytes_.data(), length_}; }
  constexpr char operator[](std::size_t index) const { return bytes_[index]; }
  static constexpr std::size_t capacity = Capacity;

 private:
  // Only the first length_ bytes are ever read; the rest need no clearing.
  std::array<char, Capacity> bytes_;
  std::uint8_t length_ = 0;
};

// Exact comparison: same length, same bytes, letter case significant.
template <std::size_t A, std::size_t B>
constexpr bool operator==(const ShortString<A>& a, const ShortString<B>& b) {
  return a.View() == b.View();
}

// Concatenation into a full-size string; anything past 255 characters is cut.
template <std::size_t A>
constexpr ShortString<> operator+(const ShortString<A>& a, std::string_view b) {
  ShortString<> result(a.View());
  result.Append(b);
  return result;
}
