#include <brindle/html5/CharacterReferences.h>

namespace brindle::html5 {
namespace {

#include <brindle/html5/NamedReferences.inc>

constexpr size_t kCount = sizeof(kNamedReferences) / sizeof(kNamedReferences[0]);

// The codes 0x80-0x9F of a numeric reference read as the Windows-1252 characters they are in old pages; 0 where
// that code page has no character there (the code then stands for itself).
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The rows in [lo, hi) (all longer than k) whose character k is c.
void Narrow(size_t& lo, size_t& hi, size_t k, char16_t c) noexcept {
  auto at = [k](size_t row) {
    return static_cast<unsigned char>(kNamedReferenceNames[kNamedReferences[row].name + k]);
  };
  size_t a = lo, b = hi;
  while (a < b) {
    const size_t mid = (a + b) / 2;
    if (at(mid) < c) {
      a = mid + 1;
    } else {
      b = mid;
    }
  }
  size_t z = a, y = hi;
  while (z < y) {
    const size_t mid = (z + y) / 2;
    if (at(mid) <= c) {
      z = mid + 1;
    } else {
      y = mid;
    }
  }
  lo = a;
  hi = z;
}

}  // namespace

const NamedReference* MatchNamedReference(const char16_t* p, const char16_t* end, size_t& matched) noexcept {
  matched = 0;
  if (p == end) return nullptr;
  const char16_t first = *p;
  size_t letter;
  if (first >= u'A' && first <= u'Z') {
    letter = static_cast<size_t>(first - u'A');
  } else if (first >= u'a' && first <= u'z') {
    letter = static_cast<size_t>(first - u'a') + 26;
  } else {
    return nullptr;
  }
  size_t lo = kNamedReferenceFirst[letter].begin, hi = kNamedReferenceFirst[letter].end;
  const NamedReference* best = nullptr;
  // The rows in [lo, hi) are those whose first k characters are the input's; in byte order a name that is
  // exactly those k characters comes first.
  for (size_t k = 1; lo < hi; ++k) {
    if (kNamedReferences[lo].length == k) {
      best = &kNamedReferences[lo];
      matched = k;
      ++lo;
    }
    if (lo == hi || p + k == end) break;
    Narrow(lo, hi, k, p[k]);
  }
  return best;
}

const char* NamedReferenceName(const NamedReference& ref) noexcept { return kNamedReferenceNames + ref.name; }

size_t NamedReferenceCount() noexcept { return kCount; }

uint32_t NumericReferenceValue(uint32_t code) noexcept {
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0xFFFD;
  if (code >= 0x80 && code <= 0x9F && kWindows1252[code - 0x80] != 0) return kWindows1252[code - 0x80];
  return code;
}

}  // namespace brindle::html5
