#pragma once
// The one UTF-8 encoder of the library (a code point in one to four bytes) and the reading of one well-formed
// sequence that its decoders share.

#include <brindle/text/Lanes.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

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

/// What a lead byte allows: the sequence's length (0 for a byte that leads none) and the bounds of its second
/// byte, as the Encoding Standard's decoder sets them (no overlong form, no surrogate, nothing above U+10FFFF).
struct Lead {
  unsigned length, lower, upper;
};
constexpr Lead LeadOf(unsigned c) noexcept {
  if (c >= 0xC2 && c <= 0xDF) return {2, 0x80, 0xBF};
  if (c >= 0xE0 && c <= 0xEF) return {3, c == 0xE0 ? 0xA0u : 0x80u, c == 0xED ? 0x9Fu : 0xBFu};
  if (c >= 0xF0 && c <= 0xF4) return {4, c == 0xF0 ? 0x90u : 0x80u, c == 0xF4 ? 0x8Fu : 0xBFu};
  return {0, 0, 0};
}

/// The length of the well-formed sequence at s[i] (s[i] >= 0x80, `n` bytes in all), with its code point in `cp`;
/// 0 when there is none.
inline size_t Sequence(const unsigned char* s, size_t i, size_t n, uint32_t& cp) noexcept {
  const Lead lead = LeadOf(s[i]);
  if (lead.length == 0 || i + lead.length > n || s[i + 1] < lead.lower || s[i + 1] > lead.upper) return 0;
  cp = s[i] & (0x7Fu >> lead.length);
  for (size_t k = 1; k < lead.length; ++k) {
    if (k > 1 && (s[i + k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i + k] & 0x3F);
  }
  return lead.length;
}

/// The number of bytes at s[i] that start a well-formed sequence without completing one: the maximal part that
/// one U+FFFD replaces (at least one byte).
inline size_t IllFormedLength(const unsigned char* s, size_t i, size_t n) noexcept {
  const Lead lead = LeadOf(s[i]);
  size_t k = 1;
  if (lead.length != 0 && i + 1 < n && s[i + 1] >= lead.lower && s[i + 1] <= lead.upper) {
    ++k;
    while (k < lead.length && i + k < n && (s[i + k] & 0xC0) == 0x80) ++k;
  }
  return k;
}

/// Appends the UTF-16 form of `cp` at `w` and returns the position after it.
inline char16_t* PutUtf16(char16_t* w, uint32_t cp) noexcept {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    *w++ = static_cast<char16_t>(0xD800 + (cp >> 10));
    *w++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    *w++ = static_cast<char16_t>(cp);
  }
  return w;
}

/// Decodes the `n` bytes at `s` into `w` (room for `n` units) and returns the position after the text. ASCII runs
/// are widened sixteen and eight bytes at a time; a byte that starts no well-formed sequence is left to
/// `stray(i)`, which writes what stands for it and returns how many bytes it takes.
template <typename Stray>
char16_t* Decode(const unsigned char* s, size_t n, char16_t* w, Stray&& stray) {
  size_t i = 0;
  while (i < n) {
    while (i + 16 <= n && lanes::AsciiBytes16(s + i)) {
      lanes::Widen16(s + i, w);
      w += 16;
      i += 16;
    }
    while (i + 8 <= n) {
      uint64_t v;
      std::memcpy(&v, s + i, 8);
      if (v & 0x8080808080808080ull) break;
      for (int k = 0; k < 8; ++k) w[k] = s[i + k];
      w += 8;
      i += 8;
    }
    if (i >= n) break;
    if (s[i] < 0x80) {
      *w++ = static_cast<char16_t>(s[i]);
      ++i;
      continue;
    }
    uint32_t cp;
    const size_t len = Sequence(s, i, n, cp);
    if (len == 0) {
      i += stray(i, w);
      continue;
    }
    w = PutUtf16(w, cp);
    i += len;
  }
  return w;
}

}  // namespace brindle::utf8
