#pragma once
// The character classes of markup, in one table that the scanner reads by and the writer writes by: what the
// writer leaves as it stands is exactly what the scanner reads back unchanged.
//
//   tag space      space, tab, line feed, form feed, carriage return: separate the parts of a tag
//   tag stop       tag space, the quotes, '>' and '=': end a stretch of a tag (a name, a token, a bare value)
//   name stop      tag space, the quotes, '>' and '&': a name holding one would end, split or change on reading
//   reserved       '<', '>', '&' and the quotes: written as references in text and values
//   decoded        '&' everywhere, and the carriage return inside a tag (the scanner drops it there): units that
//                  reading changes, so the writer writes them as references
//   HTML5 escaped  '&', '<' and '>': what the HTML5 form of the writer writes as a reference in text and values
//                  (values add the quotation mark, and both the no-break space, U+00A0)
// Units from 128 on are in no class.

#include <brindle/text/Lanes.h>

#include <array>
#include <cstdint>

namespace brindle::chars {

enum : uint8_t {
  kTagSpace = 1,
  kTagStop = 2,
  kNameStop = 4,
  kReserved = 8,
  kHtml5Escaped = 16,
};

constexpr std::array<uint8_t, 128> kClasses = [] {
  std::array<uint8_t, 128> t{};
  for (char16_t c : {u' ', u'\t', u'\n', u'\f', u'\r'}) t[c] |= kTagSpace | kTagStop | kNameStop;
  for (char16_t c : {u'"', u'\''}) t[c] |= kTagStop | kNameStop | kReserved;
  t[u'>'] |= kTagStop | kNameStop | kReserved;
  t[u'='] |= kTagStop;
  t[u'&'] |= kNameStop | kReserved;
  t[u'<'] |= kReserved;
  for (char16_t c : {u'&', u'<', u'>'}) t[c] |= kHtml5Escaped;
  return t;
}();

constexpr bool Is(char16_t c, uint8_t classes) noexcept { return c < 128 && (kClasses[c] & classes) != 0; }
constexpr bool IsTagSpace(char16_t c) noexcept { return Is(c, kTagSpace); }
constexpr bool IsTagStop(char16_t c) noexcept { return Is(c, kTagStop); }
constexpr bool IsNameStop(char16_t c) noexcept { return Is(c, kNameStop); }
constexpr bool IsQuote(char16_t c) noexcept { return c == u'"' || c == u'\''; }
/// Units that reading changes: a reference's '&', and inside a tag (`inTag`) the carriage return.
constexpr bool IsDecoded(char16_t c, bool inTag) noexcept { return c == u'&' || (inTag && c == u'\r'); }
/// What the writer writes as a reference in text (or, with `inTag`, in a value or quoted name): the reserved
/// units, the decoded ones, and the units from 128 to 32767.
constexpr bool NeedsEscape(char16_t c, bool inTag) noexcept {
  return c < 128 ? Is(c, kReserved) || IsDecoded(c, inTag) : c < 32768;
}

/// What the HTML5 form writes as a reference: '&', '<', '>' and the no-break space, and in an attribute value
/// (`inValue`) the quotation mark. Every other unit is written as it stands.
constexpr bool NeedsHtml5Escape(char16_t c, bool inValue) noexcept {
  return c < 128 ? Is(c, kHtml5Escaped) || (inValue && c == u'"') : c == 0xA0;
}

// The same classes over eight units at a time.

/// The lanes that may hold a tag stop: every unit up to the space (the few that are no tag space are checked one
/// by one), the quotes, '>' and '='.
inline lanes::Units TagStopCandidates(lanes::Units u) noexcept {
  using namespace lanes;
  return AtMost(u, u' ') | Equal(u, u'"') | Equal(u, u'\'') | Equal(u, u'>') | Equal(u, u'=');
}
/// The lanes holding a reserved unit, or a decoded one (see IsDecoded).
inline lanes::Units ReservedOrDecoded(lanes::Units u, bool inTag) noexcept {
  using namespace lanes;
  const Units hit = Equal(u, inTag ? u'\r' : u'<') | Equal(u, u'<') | Equal(u, u'>') | Equal(u, u'&');
  return hit | Equal(u, u'"') | Equal(u, u'\'');
}
/// The lanes holding a unit that needs escaping (see NeedsEscape).
inline lanes::Units EscapeLanes(lanes::Units u, bool inTag) noexcept {
  return lanes::From128To32767(u) | ReservedOrDecoded(u, inTag);
}
/// The lanes holding a unit the HTML5 form writes as a reference (see NeedsHtml5Escape).
inline lanes::Units Html5EscapeLanes(lanes::Units u, bool inValue) noexcept {
  using namespace lanes;
  return Equal(u, u'&') | Equal(u, u'<') | Equal(u, u'>') | Equal(u, inValue ? u'"' : u'&') | Equal(u, u'\u00A0');
}
/// The lanes holding a unit that decoding may change: '&', and with `dropLineBreaks` the carriage return.
inline lanes::Units DecodedLanes(lanes::Units u, bool dropLineBreaks) noexcept {
  return lanes::Equal(u, u'&') | lanes::Equal(u, dropLineBreaks ? u'\r' : u'&');
}

}  // namespace brindle::chars
