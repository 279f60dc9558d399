/*
 * Implements the out-of-line searches and the decoding. FindUnquoted and FindText scan a clipped
 * range. DecodeText copies plain stretches in bulk with FindAny and hands each '&' to
 * DecodeReference, writing the character with PutCharacter, or the '&' itself when no reference
 * parses. With a limit, -1 tells the caller the decoding did not fit.
 */
#include <brindle/parser/MarkupText.h>

#include <brindle/parser/EntityTable.h>
#include <brindle/text/CharClass.h>
#include <brindle/text/Lanes.h>
#include <brindle/text/TextCompare.h>

#include <algorithm>
#include <cstring>

namespace brindle::markup {

int32_t FindUnquoted(std::u16string_view text, int32_t from, int32_t to, char16_t ch) noexcept {
  const int32_t n = static_cast<int32_t>(text.size());
  if (from < 0) from = 0;
  if (to >= n) to = n - 1;
  const char16_t* u = text.data();
  // Each pass jumps to the next target or quote. A quote's closing partner is found with all three
  // search units set to it, and the loop's increment resumes just past that partner.
  for (int32_t p = from; p <= to; ++p) {
    p = FindAny(u, p, to + 1, ch, u'"', u'\'');
    if (p > to) return -1;
    const char16_t c = u[p];
    if (c == ch) return p;
    const int32_t q = FindAny(u, p + 1, to + 1, c, c, c);  // the closing quote
    if (q > to) return -1;
    p = q;
  }
  return -1;
}

int32_t FindText(std::u16string_view text, std::u16string_view pattern, int32_t from, int32_t to) noexcept {
  const int32_t n = static_cast<int32_t>(text.size());
  const int32_t m = static_cast<int32_t>(pattern.size());
  if (to >= n) to = n - 1;
  if (from < 0) from = 0;
  const int32_t last = to - m + 1;
  // An empty pattern stands at `from` as long as `from` is no more than one past the clipped `to`.
  if (m == 0) return from <= last + 1 ? from : -1;
  for (int32_t p = from; p <= last; ++p) {
    if (text[p] == pattern[0] && std::memcmp(text.data() + p, pattern.data(), static_cast<size_t>(m) * 2) == 0)
      return p;
  }
  return -1;
}

int32_t DecodeReference(const char16_t* u, int32_t g, int32_t to, const EntityTable* entities, int32_t& semi) noexcept {
  int32_t j = g + 2;  // the unit right after '&' is never examined as a terminator
  for (;; ++j) {
    if (j >= to) return -1;
    const char16_t c = u[j];
    if (c == u';') break;
    if (c == u'&' || c == u' ') return -1;
  }
  semi = j;
  // Numeric: '&#65;' gives 65 and '&#x41;' gives 0x41. Only a lower-case 'x' marks hex, and '&#;'
  // or '&#x;' gives -1, since no digit stands before the ';'.
  if (u[g + 1] == u'#') {
    const bool hex = u[g + 2] == u'x';
    int32_t i = hex ? g + 3 : g + 2;
    if (i >= j) return -1;
    uint32_t v = 0;
    for (; i < j; ++i) {
      const int d = hex ? HexDigitValue(u[i]) : (u[i] >= u'0' && u[i] <= u'9' ? u[i] - u'0' : -1);
      if (d < 0) return -1;
      // Past U+10FFFF the value only needs to stay past it.
      v = std::min<uint32_t>(v * (hex ? 16u : 10u) + static_cast<uint32_t>(d), 0x110000);
    }
    return v == 0 || v > 0x10FFFF ? 0xFFFD : static_cast<int32_t>(v);
  }
  // Without a table, a named reference never decodes.
  if (!entities) return -1;
  return entities->Lookup(std::u16string_view(u + g + 1, static_cast<size_t>(j - g - 1)));
}

int32_t DecodeText(std::u16string_view text, int32_t from, int32_t to, bool dropLineBreaks, const EntityTable* entities,
                   char16_t* out, int32_t limit) noexcept {
  const char16_t* u = text.data();
  int32_t w = 0;
  int32_t i = from;
  // Without dropLineBreaks '&' is passed twice, so the search stops only at '&'.
  const char16_t lineBreak = dropLineBreaks ? u'\r' : u'&';
  while (i < to) {
    // The units up to the next one that decoding may change stand as they are; the search goes no further than
    // the limit lets them, so a limited decoding reads no more than it may write.
    const int32_t room = limit - w;
    // With limit 5 and w 3 the room is 2, so the search ends at i + 3. Three plain units give stop
    // - i = 3, more than fits, and -1 comes back before anything is copied.
    if (const int32_t stop = FindAny(u, i, to - i > room ? i + room + 1 : to, u'&', lineBreak, u'&'); stop > i) {
      if (stop - i > room) return -1;
      std::memcpy(out + w, u + i, static_cast<size_t>(stop - i) * sizeof(char16_t));
      w += stop - i;
      i = stop;
      if (i == to) break;
    }
    const char16_t c = u[i];
    if (c == u'\r' && dropLineBreaks) {
      i += (i + 1 < to && u[i + 1] == u'\n') ? 2 : 1;
      continue;
    }
    if (c == u'&') {
      int32_t semi = 0;
      const int32_t r = DecodeReference(u, i, to, entities, semi);
      if (r >= 0) {
        if (limit - w < UnitsOf(r)) return -1;
        w += PutCharacter(out + w, r);
        i = semi + 1;
        continue;
      }
    }
    // An '&' that starts no reference is kept as written.
    if (w >= limit) return -1;
    out[w++] = c;
    ++i;
  }
  return w;
}

}  // namespace brindle::markup
