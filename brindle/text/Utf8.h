#pragma once
// The one UTF-8 encoder of the library: a code point in one to four bytes.

#include <cstdint>

namespace brindle::utf8 {

constexpr bool IsHighSurrogate(uint32_t c) noexcept { return c >= 0xD800 && c < 0xDC00; }
constexpr bool IsLowSurrogate(uint32_t c) noexcept { return c >= 0xDC00 && c < 0xE000; }
constexpr bool IsSurrogate(uint32_t c) noexcept { return c >= 0xD800 && c < 0xE000; }
/// The code point of a surrogate pair.
constexpr uint32_t Combine(uint32_t high, uint32_t low) noexcept {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}
/// The number of bytes of `cp`'s UTF-8 form.
constexpr int Length(uint32_t cp) noexcept { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

/// Writes the UTF-8 form of `cp` (a scalar value, up to U+10FFFF) at `w` and returns the position after it.
inline char* Put(char* w, uint32_t cp) noexcept {
  if (cp < 0x80) {
    *w++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *w++ = static_cast<char>(0xC0 | (cp >> 6));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *w++ = static_cast<char>(0xE0 | (cp >> 12));
    *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *w++ = static_cast<char>(0xF0 | (cp >> 18));
    *w++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return w;
}

}  // namespace brindle::utf8
