#pragma once
// The tokenizer's bulk scans: each finds the first unit of a run that the state it serves must look at one by
// one, eight units at a time with SSE2 where the compiler targets it, else one at a time.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <bit>

namespace brindle::html5::scan {

#if defined(__SSE2__)
inline __m128i Is(__m128i v, char16_t c) noexcept { return _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(c))); }
// Lanes whose unit is at most U+0020 (white space, NUL and the other controls).
inline __m128i IsLow(__m128i v) noexcept {
  return _mm_cmpeq_epi16(_mm_subs_epu16(v, _mm_set1_epi16(0x20)), _mm_setzero_si128());
}
#endif

// The first unit in [p, end) for which `unit` holds; `lanes` marks the same units in a vector of eight.
template <class Lanes, class Unit>
inline const char16_t* Find(const char16_t* p, const char16_t* const end, Lanes lanes, Unit unit) noexcept {
#if defined(__SSE2__)
  for (; end - p >= 8; p += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(lanes(v)));
    if (mask != 0) return p + (std::countr_zero(mask) >> 1);
  }
#else
  (void)lanes;
#endif
  while (p != end && !unit(*p)) ++p;
  return p;
}

/// The first of the units A, B, C and D (repeat one to look for fewer).
template <char16_t A, char16_t B, char16_t C, char16_t D>
inline const char16_t* FindAny(const char16_t* p, const char16_t* end) noexcept {
  return Find(
      p, end,
#if defined(__SSE2__)
      [](__m128i v) { return _mm_or_si128(_mm_or_si128(Is(v, A), Is(v, B)), _mm_or_si128(Is(v, C), Is(v, D))); },
#else
      0,
#endif
      [](char16_t c) { return c == A || c == B || c == C || c == D; });
}

/// The end of a tag or DOCTYPE name's run: white space, a control, '/' or '>'.
inline const char16_t* FindNameEnd(const char16_t* p, const char16_t* end) noexcept {
  return Find(
      p, end,
#if defined(__SSE2__)
      [](__m128i v) { return _mm_or_si128(IsLow(v), _mm_or_si128(Is(v, u'/'), Is(v, u'>'))); },
#else
      0,
#endif
      [](char16_t c) { return c <= 0x20 || c == u'/' || c == u'>'; });
}

/// The end of an attribute name's run: what ends a tag name, '=', a quote or '<'.
inline const char16_t* FindAttributeNameEnd(const char16_t* p, const char16_t* end) noexcept {
  return Find(
      p, end,
#if defined(__SSE2__)
      [](__m128i v) {
        const __m128i a = _mm_or_si128(IsLow(v), _mm_or_si128(Is(v, u'/'), Is(v, u'>')));
        const __m128i b = _mm_or_si128(_mm_or_si128(Is(v, u'='), Is(v, u'<')), _mm_or_si128(Is(v, u'"'), Is(v, u'\'')));
        return _mm_or_si128(a, b);
      },
#else
      0,
#endif
      [](char16_t c) {
        return c <= 0x20 || c == u'/' || c == u'>' || c == u'=' || c == u'<' || c == u'"' || c == u'\'';
      });
}

/// The end of an unquoted attribute value's run: white space, a control, '&', '>', a quote, '<', '=' or '`'.
inline const char16_t* FindUnquotedValueEnd(const char16_t* p, const char16_t* end) noexcept {
  return Find(
      p, end,
#if defined(__SSE2__)
      [](__m128i v) {
        const __m128i a = _mm_or_si128(IsLow(v), _mm_or_si128(Is(v, u'&'), Is(v, u'>')));
        const __m128i b = _mm_or_si128(_mm_or_si128(Is(v, u'='), Is(v, u'<')), _mm_or_si128(Is(v, u'"'), Is(v, u'\'')));
        return _mm_or_si128(_mm_or_si128(a, b), Is(v, u'`'));
      },
#else
      0,
#endif
      [](char16_t c) {
        return c <= 0x20 || c == u'&' || c == u'>' || c == u'=' || c == u'<' || c == u'"' || c == u'\'' || c == u'`';
      });
}

}  // namespace brindle::html5::scan
