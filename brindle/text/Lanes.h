#pragma once
// Eight 16-bit units looked at together: the one vocabulary of every loop of the library that scans or copies
// text a group at a time. With SSE2 each operation is one instruction; elsewhere the same operations run over an
// array of eight units, with the same results.
//
// A comparison gives lanes that are all ones where it holds and zero elsewhere; lanes combine with |, & and
// AndNot, and Bits() turns them into a mask of two bits per unit (unit k in bits 2k and 2k + 1), whose first set
// lane FirstLane() finds.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brindle::lanes {

/// The number of units in a group.
constexpr int kWidth = 8;
/// Bits() of a group whose every lane is set.
constexpr uint32_t kAllLanes = 0xFFFF;

#if defined(__SSE2__)

struct Units {
  __m128i v;
};

inline Units Load(const char16_t* p) noexcept { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }
/// Four units from `low` then four from `high` (the two may overlap).
inline Units LoadHalves(const char16_t* low, const char16_t* high) noexcept {
  return {_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(low)),
                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(high)))};
}
inline void Store(char16_t* p, Units u) noexcept { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), u.v); }
/// Widens sixteen bytes (as unsigned values) into sixteen units.
inline void Widen16(const unsigned char* bytes, char16_t* out) noexcept {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
}
/// True when none of sixteen bytes has its high bit set.
inline bool AsciiBytes16(const unsigned char* bytes) noexcept {
  return _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes))) == 0;
}
/// Narrows the units (each below 256) to eight bytes.
inline void StoreNarrow(char* p, Units u) noexcept {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(u.v, u.v));
}
/// Narrows the first four, or with `high` the last four, units (each below 256) to four bytes.
inline void StoreNarrowHalf(char* p, Units u, bool high) noexcept {
  const __m128i packed = _mm_packus_epi16(u.v, u.v);
  const int32_t bytes = _mm_cvtsi128_si32(high ? _mm_srli_si128(packed, 4) : packed);
  std::memcpy(p, &bytes, 4);
}
inline Units Equal(Units u, char16_t c) noexcept {
  return {_mm_cmpeq_epi16(u.v, _mm_set1_epi16(static_cast<short>(c)))};
}
/// The units no greater than `c`.
inline Units AtMost(Units u, char16_t c) noexcept {
  return {_mm_cmpeq_epi16(_mm_subs_epu16(u.v, _mm_set1_epi16(static_cast<short>(c))), _mm_setzero_si128())};
}
/// The units below 128.
inline Units Ascii(Units u) noexcept {
  return {_mm_cmpeq_epi16(_mm_and_si128(u.v, _mm_set1_epi16(static_cast<short>(0xFF80))), _mm_setzero_si128())};
}
/// The units from 128 to 32767 (those greater than 127 as signed 16-bit values).
inline Units From128To32767(Units u) noexcept { return {_mm_cmpgt_epi16(u.v, _mm_set1_epi16(127))}; }
inline Units operator|(Units a, Units b) noexcept { return {_mm_or_si128(a.v, b.v)}; }
inline Units operator&(Units a, Units b) noexcept { return {_mm_and_si128(a.v, b.v)}; }
/// The lanes of `b` that are not in `a`.
inline Units AndNot(Units a, Units b) noexcept { return {_mm_andnot_si128(a.v, b.v)}; }
inline uint32_t Bits(Units lanes) noexcept { return static_cast<uint32_t>(_mm_movemask_epi8(lanes.v)); }

#else

struct Units {
  uint16_t v[8];
};

inline Units Load(const char16_t* p) noexcept {
  Units u;
  std::memcpy(u.v, p, sizeof u.v);
  return u;
}
inline Units LoadHalves(const char16_t* low, const char16_t* high) noexcept {
  Units u;
  std::memcpy(u.v, low, 8);
  std::memcpy(u.v + 4, high, 8);
  return u;
}
inline void Store(char16_t* p, Units u) noexcept { std::memcpy(p, u.v, sizeof u.v); }
inline void Widen16(const unsigned char* bytes, char16_t* out) noexcept {
  for (int k = 0; k < 16; ++k) out[k] = bytes[k];
}
inline bool AsciiBytes16(const unsigned char* bytes) noexcept {
  unsigned any = 0;
  for (int k = 0; k < 16; ++k) any |= bytes[k];
  return (any & 0x80) == 0;
}
inline void StoreNarrow(char* p, Units u) noexcept {
  for (int k = 0; k < 8; ++k) p[k] = static_cast<char>(u.v[k] > 255 ? 255 : u.v[k]);
}
inline void StoreNarrowHalf(char* p, Units u, bool high) noexcept {
  for (int k = 0; k < 4; ++k) {
    const uint16_t c = u.v[high ? k + 4 : k];
    p[k] = static_cast<char>(c > 255 ? 255 : c);
  }
}
template <class Test>
inline Units Where(Units u, Test test) noexcept {
  Units r;
  for (int k = 0; k < 8; ++k) r.v[k] = test(u.v[k]) ? 0xFFFF : 0;
  return r;
}
inline Units Equal(Units u, char16_t c) noexcept {
  return Where(u, [c](uint16_t x) { return x == c; });
}
inline Units AtMost(Units u, char16_t c) noexcept {
  return Where(u, [c](uint16_t x) { return x <= c; });
}
inline Units Ascii(Units u) noexcept {
  return Where(u, [](uint16_t x) { return x < 128; });
}
inline Units From128To32767(Units u) noexcept {
  return Where(u, [](uint16_t x) { return x >= 128 && x < 32768; });
}
inline Units operator|(Units a, Units b) noexcept {
  for (int k = 0; k < 8; ++k) a.v[k] = static_cast<uint16_t>(a.v[k] | b.v[k]);
  return a;
}
inline Units operator&(Units a, Units b) noexcept {
  for (int k = 0; k < 8; ++k) a.v[k] = static_cast<uint16_t>(a.v[k] & b.v[k]);
  return a;
}
inline Units AndNot(Units a, Units b) noexcept {
  for (int k = 0; k < 8; ++k) a.v[k] = static_cast<uint16_t>(~a.v[k] & b.v[k]);
  return a;
}
inline uint32_t Bits(Units lanes) noexcept {
  uint32_t bits = 0;
  for (int k = 0; k < 8; ++k)
    if (lanes.v[k]) bits |= 3u << (2 * k);
  return bits;
}

#endif

/// The first set lane of a non-zero mask.
inline int FirstLane(uint32_t bits) noexcept { return __builtin_ctz(bits) >> 1; }
/// The mask of the first `count` lanes (0 to 7).
constexpr uint32_t FirstLanes(int count) noexcept { return (1u << (2 * count)) - 1; }
/// The mask without lane `k`.
constexpr uint32_t WithoutLane(uint32_t bits, int k) noexcept { return bits & ~(3u << (2 * k)); }

}  // namespace brindle::lanes
