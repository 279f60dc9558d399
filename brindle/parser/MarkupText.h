#pragma once
// The searches and the decoding that the scanner applies to stretches of markup: finding units, finding a unit
// outside quotes, and replacing character references (and, inside tags, carriage returns).

#include <brindle/text/CharClass.h>
#include <brindle/text/Lanes.h>

#include <cstdint>
#include <string_view>

namespace brindle {

class EntityTable;

namespace markup {

// The searches are inline: the scanner calls them for every tag and text run, mostly over a few units.

/// The first position in [i, end) holding one of a, b, c; end when there is none.
inline int32_t FindAny(const char16_t* u, int32_t i, int32_t end, char16_t a, char16_t b, char16_t c) noexcept {
  for (; i + lanes::kWidth <= end; i += lanes::kWidth) {
    const lanes::Units v = lanes::Load(u + i);
    if (const uint32_t hit = lanes::Bits(lanes::Equal(v, a) | lanes::Equal(v, b) | lanes::Equal(v, c)))
      return i + lanes::FirstLane(hit);
  }
  while (i < end && u[i] != a && u[i] != b && u[i] != c) ++i;
  return i;
}

/// The first position at or after `i` holding '<'; n when there is none.
inline int32_t FindLess(const char16_t* u, int32_t i, int32_t n) noexcept {
  for (; i + lanes::kWidth <= n; i += lanes::kWidth)
    if (const uint32_t hit = lanes::Bits(lanes::Equal(lanes::Load(u + i), u'<'))) return i + lanes::FirstLane(hit);
  while (i < n && u[i] != u'<') ++i;
  return i;
}

/// True when [from, to) holds a unit that decoding changes ('&', or a carriage return); eight units at a time,
/// reading on past `to` as long as the text (of `n` units) goes on.
inline bool NeedsDecodingIn(const char16_t* u, int32_t from, int32_t to, int32_t n) noexcept {
  for (; from < to && from + lanes::kWidth <= n; from += lanes::kWidth) {
    uint32_t hit = lanes::Bits(chars::DecodedLanes(lanes::Load(u + from), true));
    if (to - from < lanes::kWidth) hit &= lanes::FirstLanes(to - from);
    if (hit) return true;
  }
  for (; from < to; ++from)
    if (chars::IsDecoded(u[from], true)) return true;
  return false;
}

/// The first position from `from` to `to` (inclusive, clipped to the text) outside quoted stretches whose unit
/// is `ch`; -1 when there is none. A quotation mark or apostrophe opens a stretch that ends at the same quote;
/// a stretch that does not end by `to` fails the search.
int32_t FindUnquoted(std::u16string_view text, int32_t from, int32_t to, char16_t ch) noexcept;
/// The first position p, `from` <= p <= `to` - |pattern| + 1 (`to` clipped to the text), where `pattern`
/// stands; -1 when none.
int32_t FindText(std::u16string_view text, std::u16string_view pattern, int32_t from, int32_t to) noexcept;

/// The character a reference at `g` (an '&') stands for, with `semi` set to its ';', which is found before `to`;
/// -1 when it starts no reference. A named reference gives its entity's unit. A numeric one gives its value up
/// to U+10FFFF (a surrogate's value stands for that single unit, so that a surrogate written as a reference
/// reads back); 0 and values past U+10FFFF give U+FFFD.
int32_t DecodeReference(const char16_t* u, int32_t g, int32_t to, const EntityTable* entities, int32_t& semi) noexcept;
/// The number of units of character `c` (as DecodeReference gives it): two for a code point past U+FFFF.
constexpr int UnitsOf(int32_t c) noexcept { return c > 0xFFFF ? 2 : 1; }
/// Writes character `c` (as DecodeReference gives it) at `out` as one unit or a surrogate pair; returns the
/// count written.
inline int PutCharacter(char16_t* out, int32_t c) noexcept {
  if (c <= 0xFFFF) {
    out[0] = static_cast<char16_t>(c);
    return 1;
  }
  const auto v = static_cast<uint32_t>(c) - 0x10000;
  out[0] = static_cast<char16_t>(0xD800 + (v >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
  return 2;
}
/// Decodes the units [from, to) into `out` (room for to - from units, which is always enough): character
/// references are replaced by their character, and with `dropLineBreaks` every carriage return (with a line feed right
/// after it) is dropped. Returns the count written, or -1 as soon as it would exceed `limit`.
int32_t DecodeText(std::u16string_view text, int32_t from, int32_t to, bool dropLineBreaks, const EntityTable* entities,
                   char16_t* out, int32_t limit = INT32_MAX) noexcept;

}  // namespace markup
}  // namespace brindle
